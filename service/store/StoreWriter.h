// The store's one writing thread. Sessions hand it their writes as jobs; it
// runs the jobs waiting at that moment in one transaction, each in a
// savepoint of its own (a job that fails rolls back only itself), and makes
// them durable with one commit: concurrent writers share the cost of the
// sync instead of queueing for one each. A caller waits for the commit of
// its job, so nothing is acknowledged before it is on disk.
//
// A long job (the switch of an import, a large batch) runs in a group of
// its own, and Stop cuts it short: it is rolled back.
//
// Thread-safe. Owns its thread; the destructor stops it once the queued
// jobs have run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "store/SettStore.h"

namespace qzsettd {

class StoreWriter {
 public:
  // Runs on the writer thread with the writing connection; false: roll the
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
  // Jobs waiting for the writer (not the ones it runs).
  size_t Queued();

 private:
  struct Pending {
    Job job;
    bool longJob = false;
    bool done = false;
    Result result;
  };

  void Loop();
  void RunGroup(const std::vector<Pending *> &group);
  void RunLong(Pending &pending);
  std::string Error();
  static int OnProgress(void *self);

  SettStore &m_store;
  const size_t m_maxGroup;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_cutShort{false};  // set while a long job runs and the writer stops

  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::condition_variable m_finished;
  std::deque<Pending *> m_queue;  // guarded by m_mutex
  bool m_longRunning = false;     // guarded by m_mutex
  bool m_exit = false;            // guarded by m_mutex
  std::thread m_thread;
};

}  // namespace qzsettd
