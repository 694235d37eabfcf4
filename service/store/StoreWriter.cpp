#include "store/StoreWriter.h"

#include "common/ServiceLog.h"

namespace qzsettd {
namespace {

// How many virtual-machine steps pass between two looks at Stop.
constexpr int kProgressSteps = 1000;

}  // namespace

StoreWriter::StoreWriter(SettStore &store, size_t maxGroup)
    : m_store(store), m_maxGroup(maxGroup == 0 ? 1 : maxGroup) {
  sqlite3_progress_handler(m_store.Db().Get(), kProgressSteps, &StoreWriter::OnProgress, this);
}

StoreWriter::~StoreWriter() {
  Stop();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_leading && m_queue.empty(); });
  if (m_store.Db().Get()) sqlite3_progress_handler(m_store.Db().Get(), 0, nullptr, nullptr);
}

int StoreWriter::OnProgress(void *self) {
  return static_cast<StoreWriter *>(self)->m_cutShort.load() ? 1 : 0;
}

void StoreWriter::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stopping = true;
  if (m_longRunning) m_cutShort = true;
}

StoreWriter::Result StoreWriter::Run(Job job, bool longJob) {
  Pending pending;
  pending.job = std::move(job);
  pending.longJob = longJob;
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_stopping) return Result{Outcome::kStopped, {}};
  m_queue.push_back(&pending);
  while (!pending.done) {
    if (m_leading) {
      // Woken alone: when its group has committed, or when it is first in
      // the queue and nobody writes.
      pending.wake.wait(lock);
      continue;
    }
    // Nobody writes: this thread runs one group for everyone waiting, then
    // hands on (the first of those still waiting leads the next).
    m_leading = true;
    std::vector<Pending *> group;
    if (m_queue.front()->longJob) {
      group.push_back(m_queue.front());
      m_queue.pop_front();
      m_longRunning = true;
      m_cutShort = m_stopping.load();
    } else {
      while (!m_queue.empty() && !m_queue.front()->longJob && group.size() < m_maxGroup) {
        group.push_back(m_queue.front());
        m_queue.pop_front();
      }
    }
    lock.unlock();
    if (group.front()->longJob)
      RunLong(*group.front());
    else
      RunGroup(group);
    lock.lock();
    m_longRunning = false;
    m_cutShort = false;
    // The next leader first: its group is the one everybody waits for,
    // while the woken writers only send their replies.
    m_leading = false;
    if (!m_queue.empty()) m_queue.front()->wake.notify_one();
    for (Pending *p : group) {
      p->done = true;
      if (p != &pending) p->wake.notify_one();
    }
    m_changed.notify_all();
  }
  return pending.result;
}

size_t StoreWriter::Queued() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

std::string StoreWriter::Error() { return m_store.Db().LastError(); }

void StoreWriter::RunLong(Pending &pending) {
  if (m_cutShort) {
    pending.result = Result{Outcome::kStopped, {}};
    return;
  }
  SqliteDb &db = m_store.Db();
  if (!db.Exec("BEGIN IMMEDIATE")) {
    pending.result = Result{Outcome::kFailed, Error()};
    return;
  }
  const bool ok = pending.job(m_store);
  // A stop that came while the job ran undoes it, however far it got.
  if (ok && !m_cutShort && db.Exec("COMMIT")) {
    pending.result = Result{Outcome::kCommitted, {}};
    return;
  }
  const std::string error = Error();
  // An interrupted write may have ended the transaction already.
  if (sqlite3_get_autocommit(db.Get()) == 0) db.Exec("ROLLBACK");
  if (m_cutShort)
    pending.result = Result{Outcome::kStopped, {}};
  else
    pending.result =
        Result{ok ? Outcome::kFailed : Outcome::kRolledBack, ok ? error : std::string()};
}

void StoreWriter::RunGroup(const std::vector<Pending *> &group) {
  SqliteDb &db = m_store.Db();
  auto failAll = [&](const std::string &error) {
    for (Pending *p : group)
      if (p->result.outcome != Outcome::kRolledBack) p->result = Result{Outcome::kFailed, error};
  };
  // Prepared once and kept, like the jobs' own statements.
  if (!SqliteStatement(db, "BEGIN IMMEDIATE").Run()) return failAll(Error());
  // A job alone needs no savepoint: its failure rolls back the transaction.
  const bool alone = group.size() == 1;
  for (Pending *p : group) {
    if (!alone && !SqliteStatement(db, "SAVEPOINT job").Run()) {
      const std::string error = Error();
      if (sqlite3_get_autocommit(db.Get()) == 0) db.Exec("ROLLBACK");
      return failAll(error);
    }
    const bool ok = p->job(m_store);
    if (sqlite3_get_autocommit(db.Get()) != 0) {
      // The store ended the transaction (a full disk, an I/O error): the
      // jobs before this one went with it.
      return failAll(Error());
    }
    if (ok) {
      p->result = Result{Outcome::kCommitted, {}};
      if (!alone) SqliteStatement(db, "RELEASE job").Run();
    } else if (alone) {
      p->result = Result{Outcome::kRolledBack, {}};
      db.Exec("ROLLBACK");
      return;
    } else {
      p->result = Result{Outcome::kRolledBack, {}};
      SqliteStatement(db, "ROLLBACK TO job").Run();
      SqliteStatement(db, "RELEASE job").Run();
    }
  }
  if (!SqliteStatement(db, "COMMIT").Run()) {
    const std::string error = Error();
    ServiceLog(kSvcError, "Commit of %zu writes failed: %s", group.size(), error.c_str());
    if (sqlite3_get_autocommit(db.Get()) == 0) db.Exec("ROLLBACK");
    failAll(error);
  }
}

}  // namespace qzsettd
