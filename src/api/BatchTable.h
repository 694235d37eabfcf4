// Open update batches by 32-bit handle. A handle is non-zero and stays valid
// until the batch is committed or disposed; stale handles find nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "client/SettUpdate.h"

namespace qz::api {

struct OpenBatch {
  std::mutex lock;  // a batch may be filled from several threads
  client::CSettUpdate batch{0};
};

// 0 when no handle could be made.
uint32_t OpenNewBatch();
std::shared_ptr<OpenBatch> FindBatch(uint32_t handle);
// Removes the batch from the table; the caller holds the last reference.
std::shared_ptr<OpenBatch> TakeBatch(uint32_t handle);

}  // namespace qz::api
