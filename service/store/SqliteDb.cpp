#include "store/SqliteDb.h"

#include <cstring>

#include "common/ServiceLog.h"

namespace qzsettd {

SqliteDb::~SqliteDb() { Close(); }

bool SqliteDb::Open(const std::string &path) {
  Close();
  m_openError.clear();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    m_openError = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    if (m_db && sqlite3_system_errno(m_db) != 0)
      m_openError += std::string(" (") + strerror(sqlite3_system_errno(m_db)) + ")";
    ServiceLog(kSvcError, "Cannot open database %s: %s", path.empty() ? ":memory:" : path.c_str(),
               m_openError.c_str());
    Close();
    return false;
  }
  sqlite3_busy_timeout(m_db, 5000);
  return true;
}

void SqliteDb::Close() {
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
}

bool SqliteDb::Exec(const char *sql) {
  if (!m_db) return false;
  char *error = nullptr;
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

SqliteStatement::SqliteStatement(const SqliteDb &db, const char *sql) {
  if (!db.Get() || sqlite3_prepare_v2(db.Get(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
    ServiceLog(kSvcError, "Cannot prepare SQL: %s", db.LastError().c_str());
    m_stmt = nullptr;
  }
}

SqliteStatement::~SqliteStatement() {
  if (m_stmt) sqlite3_finalize(m_stmt);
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

SqliteStatement &SqliteStatement::BindNull(int index) {
  if (m_stmt) sqlite3_bind_null(m_stmt, index);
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

int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string SqliteStatement::Text(int column) const {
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
  m_began = m_db.Exec(m_nested ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (m_began && !m_done) m_db.Exec(m_nested ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK");
}

bool SqliteTransaction::Commit() {
  if (!m_began || m_done) return false;
  m_done = m_db.Exec(m_nested ? "RELEASE nested" : "COMMIT");
  return m_done;
}

}  // namespace qzsettd
