/*
 * Keeps open update batches in one process-wide table under a single mutex, keyed by handles from
 * a wrapping counter. OpenNewBatch adds an entry, FindBatch shares it while it stays listed, and
 * TakeBatch removes it.
 */
#include "api/BatchTable.h"

#include <unordered_map>

namespace qz::api {

namespace {

struct Table {
  std::mutex lock;  // guards everything below
  std::unordered_map<uint32_t, std::shared_ptr<OpenBatch>> batches;
  uint32_t lastHandle = 0;
};

Table &Batches() {
  static Table *table = new Table();  // lives until the process ends
  return *table;
}

}  // namespace

uint32_t OpenNewBatch() {
  Table &t = Batches();
  auto batch = std::make_shared<OpenBatch>();
  std::lock_guard<std::mutex> guard(t.lock);
  // This cap always leaves a non-zero handle free, so the search loop below ends.
  if (t.batches.size() >= 0xFFFFFFFEu) return 0;
  // Handles are not reused soon after they end, so a stale one finds nothing.
  do {
    ++t.lastHandle;
  } while (t.lastHandle == 0 || t.batches.count(t.lastHandle));
  t.batches.emplace(t.lastHandle, std::move(batch));
  return t.lastHandle;
}

std::shared_ptr<OpenBatch> FindBatch(uint32_t handle) {
  if (handle == 0) return nullptr;
  Table &t = Batches();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.batches.find(handle);
  return it == t.batches.end() ? nullptr : it->second;
}

std::shared_ptr<OpenBatch> TakeBatch(uint32_t handle) {
  if (handle == 0) return nullptr;
  Table &t = Batches();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.batches.find(handle);
  if (it == t.batches.end()) return nullptr;
  std::shared_ptr<OpenBatch> batch = std::move(it->second);
  t.batches.erase(it);
  return batch;
}

}  // namespace qz::api
