// Thin RAII wrappers over one SQLite connection and its prepared statements.
// A connection keeps the statements it prepared, by their SQL text, and
// hands them out again: most commands run the same few statements.
// Not thread-safe: the owner serialises every use of a connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qzsettd {

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb &) = delete;
  SqliteDb &operator=(const SqliteDb &) = delete;

  enum class Mode { kReadWrite, kReadOnly };
  // An empty path opens a private in-memory database. kReadOnly opens an
  // existing file for reading beside its writer (PRAGMA query_only).
  bool Open(const std::string &path, Mode mode = Mode::kReadWrite);
  void Close();
  bool Exec(const char *sql);
  sqlite3 *Get() const { return m_db; }
  std::string LastError() const;

 private:
  friend class SqliteStatement;
  // A prepared statement of this text: a kept one, or a new one.
  sqlite3_stmt *Borrow(const char *sql);
  // Reset and kept for the next use of its text.
  void Return(sqlite3_stmt *statement);

  sqlite3 *m_db = nullptr;
  std::string m_openError;                                              // why the last Open failed
  std::unordered_map<std::string, std::vector<sqlite3_stmt *>> m_idle;  // by SQL text
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteDb &db, const char *sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  bool Ok() const { return m_stmt != nullptr; }
  // Parameters are numbered from 1, as SQLite does.
  SqliteStatement &Bind(int index, int64_t value);
  SqliteStatement &Bind(int index, std::string_view text);
  SqliteStatement &BindBlob(int index, const void *bytes, size_t length);

  // True while a row is available; Done() tells a clean end from an error.
  bool Step();
  bool Done() const { return m_lastResult == SQLITE_DONE; }
  // Runs a statement that returns no rows; true on SQLITE_DONE.
  bool Run();
  // Ready to run again; parameters are bound anew.
  bool Reset();

  int64_t Int(int column) const;
  uint32_t U32(int column) const { return static_cast<uint32_t>(Int(column)); }
  std::string Text(int column) const;
  std::string Blob(int column) const;
  bool IsNull(int column) const;

 private:
  SqliteDb &m_db;
  sqlite3_stmt *m_stmt = nullptr;
  int m_lastResult = SQLITE_OK;
};

// Rolls back unless committed. Inside a running transaction it is a
// savepoint, so a command that brings its own transaction can run within
// the one around every command.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb &db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction &) = delete;
  SqliteTransaction &operator=(const SqliteTransaction &) = delete;
  bool Began() const { return m_began; }
  bool Commit();

 private:
  SqliteDb &m_db;
  bool m_nested = false;
  bool m_began = false;
  bool m_done = false;
};

}  // namespace qzsettd
