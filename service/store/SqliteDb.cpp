/*
 * Wraps one SQLite connection and pools its prepared statements by SQL text. SqliteStatement
 * borrows a statement in its constructor and returns it, reset and unbound, in its destructor.
 * SqliteTransaction opens BEGIN IMMEDIATE, or a savepoint when a transaction is already open, and
 * rolls back unless it is committed. Close finalizes the pooled statements, and a statement
 * returned after that is finalized instead of kept.
 */
#include "store/SqliteDb.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/ServiceLog.h"

namespace qzsettd {

SqliteDb::~SqliteDb() { Close(); }

namespace {
// More of one text are rare (a statement used inside a loop over another).
constexpr size_t kMaxIdlePerText = 4;

// A connection that finds the file locked tries again every half
// millisecond, for five seconds. SQLite's own waits grow to 100 ms, so a
// write held back for a millisecond by a checkpoint could sleep for tens.
constexpr int kBusyRetryMicroseconds = 500;
// 5,000,000 µs / 500 µs gives 10,000 retries; returning 0 after that makes the call fail with
// SQLITE_BUSY.
constexpr int kBusyRetries = 5000 * 1000 / kBusyRetryMicroseconds;

int RetryWhileBusy(void *, int retried) {
  if (retried >= kBusyRetries) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(kBusyRetryMicroseconds));
  return 1;
}
}  // namespace

bool SqliteDb::Open(const std::string &path, Mode mode) {
  Close();
  m_openError.clear();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                    (mode == Mode::kReadWrite ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the message; Close below frees it.
    m_openError = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    if (m_db && sqlite3_system_errno(m_db) != 0)
      m_openError += std::string(" (") + strerror(sqlite3_system_errno(m_db)) + ")";
    ServiceLog(kSvcError, "Cannot open database %s: %s", path.empty() ? ":memory:" : path.c_str(),
               m_openError.c_str());
    Close();
    return false;
  }
  sqlite3_busy_handler(m_db, &RetryWhileBusy, nullptr);
  if (mode == Mode::kReadOnly && !Exec("PRAGMA query_only = ON")) {
    m_openError = LastError();
    Close();
    return false;
  }
  return true;
}

void SqliteDb::Close() {
  for (auto &[text, statements] : m_idle)
    for (sqlite3_stmt *statement : statements) sqlite3_finalize(statement);
  m_idle.clear();
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
}

sqlite3_stmt *SqliteDb::Borrow(const char *sql) {
  if (!m_db) return nullptr;
  auto it = m_idle.find(sql);
  if (it != m_idle.end() && !it->second.empty()) {
    sqlite3_stmt *statement = it->second.back();
    it->second.pop_back();
    return statement;
  }
  sqlite3_stmt *statement = nullptr;
  if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
      SQLITE_OK) {
    ServiceLog(kSvcError, "Cannot prepare SQL: %s", sqlite3_errmsg(m_db));
    sqlite3_finalize(statement);
    // A null m_stmt turns every SqliteStatement call into a no-op and makes Step return false with
    // Done false, which callers read as a failure.
    return nullptr;
  }
  return statement;
}

void SqliteDb::Return(sqlite3_stmt *statement) {
  // A statement of a connection closed meanwhile is only finalized.
  if (!m_db || sqlite3_db_handle(statement) != m_db) {
    sqlite3_finalize(statement);
    return;
  }
  // Clearing the bindings leaves any parameter the next borrower does not bind as NULL, not the
  // last caller's value.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  std::vector<sqlite3_stmt *> &idle = m_idle[sqlite3_sql(statement)];
  // At most four idle copies are kept per text; a fifth returned while four wait is finalized.
  if (idle.size() < kMaxIdlePerText)
    idle.push_back(statement);
  else
    sqlite3_finalize(statement);
}

bool SqliteDb::Exec(const char *sql) {
  if (!m_db) return false;
  char *error = nullptr;
  // sqlite3_exec runs every statement in the text, so Install's several CREATE statements go in
  // one call.
  if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    ServiceLog(kSvcError, "SQL failed: %s", error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

std::string SqliteDb::LastError() const {
  if (m_db) return sqlite3_errmsg(m_db);
  return m_openError.empty() ? "no database" : m_openError;
}

SqliteStatement::SqliteStatement(SqliteDb &db, const char *sql)
    : m_db(db), m_stmt(db.Borrow(sql)) {}

SqliteStatement::~SqliteStatement() {
  if (m_stmt) m_db.Return(m_stmt);
}

SqliteStatement &SqliteStatement::Bind(int index, int64_t value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

SqliteStatement &SqliteStatement::Bind(int index, std::string_view text) {
  if (m_stmt) sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement &SqliteStatement::BindBlob(int index, const void *bytes, size_t length) {
  if (m_stmt) sqlite3_bind_blob64(m_stmt, index, bytes, length, SQLITE_TRANSIENT);
  return *this;
}

bool SqliteStatement::Step() {
  if (!m_stmt) return false;
  m_lastResult = sqlite3_step(m_stmt);
  if (m_lastResult != SQLITE_ROW && m_lastResult != SQLITE_DONE)
    ServiceLog(kSvcError, "SQL step failed: %s", sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
  return m_lastResult == SQLITE_ROW;
}

bool SqliteStatement::Run() {
  Step();
  return Done();
}

bool SqliteStatement::Reset() {
  m_lastResult = SQLITE_OK;
  return m_stmt && sqlite3_reset(m_stmt) == SQLITE_OK;
}

int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string SqliteStatement::Text(int column) const {
  // Text is fetched before the byte count, so the length is that of the UTF-8 form. A NULL column
  // gives an empty string.
  const auto *p = sqlite3_column_text(m_stmt, column);
  const int n = sqlite3_column_bytes(m_stmt, column);
  return p ? std::string(reinterpret_cast<const char *>(p), size_t(n)) : std::string();
}

std::string SqliteStatement::Blob(int column) const {
  const void *p = sqlite3_column_blob(m_stmt, column);
  const int n = sqlite3_column_bytes(m_stmt, column);
  return p ? std::string(static_cast<const char *>(p), size_t(n)) : std::string();
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDb &db) : m_db(db) {
  m_nested = m_db.Get() && sqlite3_get_autocommit(m_db.Get()) == 0;
  // IMMEDIATE takes the write lock at once, so any wait happens at the start, through the busy
  // handler, and not at a later write that may fail outright.
  m_began = m_db.Exec(m_nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // ROLLBACK TO leaves the savepoint on the stack, so RELEASE is still needed to remove it.
  if (m_began && !m_done) m_db.Exec(m_nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
}

bool SqliteTransaction::Commit() {
  if (!m_began || m_done) return false;
  m_done = m_db.Exec(m_nested ? "RELEASE nested" : "COMMIT");
  return m_done;
}

}  // namespace qzsettd
