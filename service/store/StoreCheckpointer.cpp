#include "store/StoreCheckpointer.h"

#include "common/ServiceLog.h"

namespace qzsettd {
namespace {

// SQLite's own limit: a checkpoint once the WAL holds this many pages
// (here: this many more than at the last one).
constexpr int kCheckpointPages = 1000;
// Under a steady stream of writes a checkpoint beside the writer never
// finds the WAL fully copied between two writes, so the WAL is never
// started again from its beginning and grows. Past this size (64 MiB) a
// checkpoint waits for the write under way and holds the next one back while
// it copies the last pages, syncs the database file and waits for the
// readers of older pages (it waits at most kRestartWaitMs for others, and
// tries again 1000 pages later when a long read holds on). Rare, since that
// sync holds writes back for as long as the disk takes.
constexpr int kRestartPages = 16384;
constexpr int kRestartWaitMs = 20;

}  // namespace

StoreCheckpointer::StoreCheckpointer(SqliteDb &writer, const std::string &path) : m_writer(writer) {
  // A connection learns that the file is in WAL mode only from a read; a
  // checkpoint on one that never read does nothing at all.
  if (!m_db.Open(path) || !m_db.Exec("SELECT 1 FROM sqlite_master LIMIT 1")) {
    m_db.Close();
    return;  // the writer's own checkpoints stay on
  }
  sqlite3_busy_timeout(m_db.Get(), kRestartWaitMs);
  sqlite3_wal_hook(m_writer.Get(), &StoreCheckpointer::OnCommit, this);
  m_thread = std::thread(&StoreCheckpointer::Loop, this);
}

StoreCheckpointer::~StoreCheckpointer() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_one();
  m_thread.join();
  if (m_writer.Get()) sqlite3_wal_autocheckpoint(m_writer.Get(), kCheckpointPages);
}

int StoreCheckpointer::OnCommit(void *self, sqlite3 *, const char *, int pages) {
  auto *checkpointer = static_cast<StoreCheckpointer *>(self);
  // On the writing thread only: m_pagesAtLast needs no lock.
  if (pages < checkpointer->m_pagesAtLast)
    checkpointer->m_pagesAtLast = 0;  // the WAL started again
  if (pages - checkpointer->m_pagesAtLast >= kCheckpointPages) {
    checkpointer->m_pagesAtLast = pages;
    std::lock_guard<std::mutex> lock(checkpointer->m_mutex);
    checkpointer->m_due = true;
    checkpointer->m_wake.notify_one();
  }
  return SQLITE_OK;
}

void StoreCheckpointer::Loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_due || m_stop; });
      if (m_stop) return;
      m_due = false;
    }
    // Passive: copies what no reader still needs, and waits for no one.
    int walPages = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(m_db.Get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &walPages,
                                  &copied) != SQLITE_OK)
      ServiceLog(kSvcWarning, "Checkpoint of the WAL failed: %s", m_db.LastError().c_str());
    else if (walPages < 0)
      ServiceLog(kSvcWarning,
                 "Checkpoint of the WAL did nothing: the connection does not use the WAL");
    else if (walPages >= kRestartPages &&
             sqlite3_wal_checkpoint_v2(m_db.Get(), nullptr, SQLITE_CHECKPOINT_RESTART, &walPages,
                                       &copied) != SQLITE_OK)
      ServiceLog(kSvcDebug, "The WAL of %d pages was not started again: %s", walPages,
                 m_db.LastError().c_str());
  }
}

}  // namespace qzsettd
