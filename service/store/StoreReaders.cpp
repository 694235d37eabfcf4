/*
 * Hands out reader connections to the store's file, reusing idle ones and opening new ones while
 * fewer than the limit are open. A Lease puts its connection back on the idle list when it ends.
 */
#include "store/StoreReaders.h"

namespace qzsettd {

StoreReaders::StoreReaders(std::string path, size_t maxConnections)
    : m_path(std::move(path)), m_max(maxConnections == 0 ? 1 : maxConnections) {}

StoreReaders::Lease::~Lease() {
  if (m_pool && m_store) m_pool->Give(std::move(m_store));
}

StoreReaders::Lease StoreReaders::Acquire(std::string &why) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_returned.wait(lock, [this] { return !m_idle.empty() || m_open < m_max; });
  if (!m_idle.empty()) {
    std::unique_ptr<SettStore> store = std::move(m_idle.back());
    m_idle.pop_back();
    return Lease(this, std::move(store));
  }
  // The count is raised before unlocking, so threads opening at the same time cannot pass the
  // limit. A failed open takes the count back and wakes one waiter to try again.
  ++m_open;  // opened outside the lock: a slow open holds up no one else
  lock.unlock();
  auto store = std::make_unique<SettStore>();
  if (store->OpenReader(m_path, &why)) return Lease(this, std::move(store));
  lock.lock();
  --m_open;
  m_returned.notify_one();
  return Lease();
}

void StoreReaders::Give(std::unique_ptr<SettStore> store) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(store));
  }
  m_returned.notify_one();
}

}  // namespace qzsettd
