/*
 * Keeps the administrators' live sessions in a temporary SQLite table. Install creates the table,
 * Put inserts or replaces the row for a session id, Remove deletes one, and List and SessionsOf
 * read rows back in session-id order. Put stores a lower-cased copy of the user name beside the
 * name as given, and SessionsOf compares that copy against the caller's lower-case names. Install
 * must run before the other calls, since they all address the table it creates.
 */
#include "store/AdminSessionStore.h"

#include <algorithm>

#include "store/MessageStore.h"

namespace qzsettd {

bool AdminSessionStore::Install() {
  return m_db.Exec(
      "CREATE TEMP TABLE IF NOT EXISTS admin_sessions ("
      " sess INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, user TEXT NOT NULL,"
      " user_lower TEXT NOT NULL, site INTEGER NOT NULL, backup INTEGER NOT NULL,"
      " time INTEGER NOT NULL, ip INTEGER NOT NULL, state INTEGER NOT NULL,"
      " computer TEXT NOT NULL)");
}

bool AdminSessionStore::Put(const AdminSessionEntry &e) {
  // The table's key is sess, so putting the same session id twice leaves only the last entry
  // instead of failing.
  SqliteStatement st(m_db,
                     "INSERT OR REPLACE INTO admin_sessions (sess, user_id, user, user_lower, site,"
                     " backup, time, ip, state, computer) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)");
  st.Bind(1, e.sessId).Bind(2, e.userId).Bind(3, e.user).Bind(4, LowerAscii(e.user));
  // The time is bound as int64_t because SQLite integers are signed 64-bit; List casts it back to
  // uint64_t.
  st.Bind(5, e.siteId).Bind(6, e.backupId).Bind(7, int64_t(e.time)).Bind(8, e.ip);
  st.Bind(9, e.state).Bind(10, e.computerName);
  return st.Run();
}

bool AdminSessionStore::Remove(uint32_t sessId) {
  SqliteStatement st(m_db, "DELETE FROM admin_sessions WHERE sess = ?1");
  st.Bind(1, sessId);
  return st.Run();
}

bool AdminSessionStore::List(uint32_t siteId, std::vector<AdminSessionEntry> &out) {
  out.clear();
  // Binding 0 makes "?1 = 0" true for every row, so every site's sessions come back; binding 5
  // returns only rows whose site is 5.
  SqliteStatement st(m_db,
                     "SELECT sess, user_id, user, site, backup, time, ip, state, computer"
                     " FROM admin_sessions WHERE ?1 = 0 OR site = ?1 ORDER BY sess");
  st.Bind(1, siteId);
  while (st.Step()) {
    AdminSessionEntry e;
    e.sessId = st.U32(0);
    e.userId = st.U32(1);
    e.user = st.Text(2);
    e.siteId = st.U32(3);
    e.backupId = st.U32(4);
    e.time = uint64_t(st.Int(5));
    e.ip = st.U32(6);
    e.state = st.U32(7);
    e.computerName = st.Text(8);
    out.push_back(std::move(e));
  }
  return st.Done();
}

bool AdminSessionStore::SessionsOf(const std::vector<uint32_t> &userIds,
                                   const std::vector<std::string> &lowerNames,
                                   std::vector<uint32_t> &sessIds) {
  sessIds.clear();
  // Every row is read and filtered here with linear searches, so the cost grows with the number of
  // sessions times the list lengths. A session that matches both by id and by name is still added
  // once.
  SqliteStatement st(m_db, "SELECT sess, user_id, user_lower FROM admin_sessions ORDER BY sess");
  while (st.Step()) {
    const uint32_t userId = st.U32(1);
    const std::string name = st.Text(2);
    if (std::find(userIds.begin(), userIds.end(), userId) != userIds.end() ||
        std::find(lowerNames.begin(), lowerNames.end(), name) != lowerNames.end())
      sessIds.push_back(st.U32(0));
  }
  return st.Done();
}

}  // namespace qzsettd
