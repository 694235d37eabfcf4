// Moves the pages of the WAL into the database file on a thread and a
// connection of its own, so that the writer never stops inside a commit to
// do it (SQLite's own checkpoints run on the committing connection, in the
// commit that passes the WAL's limit).
//
// Thread-safe. Owns its thread and connection; the destructor ends both.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "store/SqliteDb.h"

namespace qzsettd {

class StoreCheckpointer {
 public:
  // `writer` is the writing connection to the file `path`: its automatic
  // checkpoints are turned off, and its commits wake this one. Both outlive
  // the checkpointer.
  StoreCheckpointer(SqliteDb &writer, const std::string &path);
  ~StoreCheckpointer();
  StoreCheckpointer(const StoreCheckpointer &) = delete;
  StoreCheckpointer &operator=(const StoreCheckpointer &) = delete;

 private:
  // After each commit, on the thread that wrote it: `pages` in the WAL now.
  static int OnCommit(void *self, sqlite3 *, const char *, int pages);
  void Loop();

  SqliteDb &m_writer;
  SqliteDb m_db;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_due = false;     // guarded by m_mutex
  bool m_stop = false;    // guarded by m_mutex
  int m_pagesAtLast = 0;  // WAL pages when the last checkpoint was asked for; the writing thread's
};

}  // namespace qzsettd
