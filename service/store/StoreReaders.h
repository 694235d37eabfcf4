// Connections that read the store's file beside its writer: in WAL mode each
// reads the last commit while a write is under way, so gets, enumerations
// and exports never wait for a write. Opened as needed up to a limit and
// kept for reuse.
//
// Thread-safe. A lease gives one connection to one thread until it ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/SettStore.h"

namespace qzsettd {

class StoreReaders {
 public:
  StoreReaders(std::string path, size_t maxConnections);
  StoreReaders(const StoreReaders &) = delete;
  StoreReaders &operator=(const StoreReaders &) = delete;

  class Lease {
   public:
    Lease() = default;
    Lease(Lease &&other) noexcept : m_pool(other.m_pool), m_store(std::move(other.m_store)) {
      other.m_pool = nullptr;
    }
    Lease &operator=(Lease &&) = delete;
    ~Lease();
    explicit operator bool() const { return m_store != nullptr; }
    SettStore &operator*() const { return *m_store; }

   private:
    friend class StoreReaders;
    Lease(StoreReaders *pool, std::unique_ptr<SettStore> store)
        : m_pool(pool), m_store(std::move(store)) {}
    StoreReaders *m_pool = nullptr;
    std::unique_ptr<SettStore> m_store;
  };

  // Waits while every connection is in use; an empty lease, with `why`,
  // when a new one cannot be opened.
  Lease Acquire(std::string &why);

 private:
  void Give(std::unique_ptr<SettStore> store);

  const std::string m_path;
  const size_t m_max;
  std::mutex m_mutex;
  std::condition_variable m_returned;
  std::vector<std::unique_ptr<SettStore>> m_idle;  // guarded by m_mutex
  size_t m_open = 0;                               // guarded by m_mutex
};

}  // namespace qzsettd
