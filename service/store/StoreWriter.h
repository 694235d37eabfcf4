// The store's writes, with group commit. Sessions hand in their writes as
// jobs; one writes at a time on the writing connection, and the one that
// finds nobody writing runs every job waiting at that moment (its own and
// the others') in one transaction, each in a savepoint of its own (a job
// that fails rolls back only itself), and makes them durable with one
// commit: concurrent writers share the cost of the sync instead of queueing
// for one each, and a lone writer pays no hand-over to another thread. A
// caller returns after the commit of its job, so nothing is acknowledged
// before it is on disk.
//
// A long job (the switch of an import, a large batch) runs in a group of
// its own, and Stop cuts it short: it is rolled back.
//
// Thread-safe. The destructor waits until no job runs or waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "store/SettStore.h"

namespace qzsettd {

class StoreWriter {
 public:
  // Runs with the writing connection (on whichever thread writes the group);
  // false: roll the
  // job back.
  using Job = std::function<bool(SettStore &)>;
  enum class Outcome {
    kCommitted,   // the job succeeded and its commit is durable
    kRolledBack,  // the job failed; nothing of it stays
    kFailed,      // the store failed (the commit, most often): nothing of the job stays
    kStopped,     // the writer is stopping: the job did not run, or was cut short and rolled back
  };
  struct Result {
    Outcome outcome = Outcome::kFailed;
    std::string error;  // kFailed: the store's reason
  };

  explicit StoreWriter(SettStore &store, size_t maxGroup = 128);
  ~StoreWriter();
  StoreWriter(const StoreWriter &) = delete;
  StoreWriter &operator=(const StoreWriter &) = delete;

  Result Run(Job job, bool longJob = false);
  // From now on jobs are refused (kStopped); those already queued still
  // run, except a long one, which is cut short or not started.
  void Stop();
  bool Stopping() const { return m_stopping.load(); }
  // Jobs waiting to be written (not the ones being written).
  size_t Queued();

 private:
  struct Pending {
    Job job;
    bool longJob = false;
    bool done = false;
    Result result;
    std::condition_variable wake;  // its thread waits here, woken alone
  };

  void RunGroup(const std::vector<Pending *> &group);
  void RunLong(Pending &pending);
  std::string Error();
  static int OnProgress(void *self);

  SettStore &m_store;
  const size_t m_maxGroup;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_cutShort{false};  // set while a long job runs and the writer stops

  std::mutex m_mutex;
  std::condition_variable m_changed;  // a group ended (for the destructor)
  std::deque<Pending *> m_queue;      // guarded by m_mutex
  bool m_leading = false;             // a thread runs a group; guarded by m_mutex
  bool m_longRunning = false;         // guarded by m_mutex
};

}  // namespace qzsettd
