/*
 * Stores messages and their recipients. Install creates the two tables, Add writes one message row
 * and one recipient row per user id or lower-case name, and Page returns the messages a reader
 * sent or received. LowerAscii also supplies the lower-case names that AdminSessionStore stores
 * and compares.
 */
#include "store/MessageStore.h"

namespace qzsettd {
namespace {

constexpr const char *kTables = R"sql(
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT, from_id INTEGER NOT NULL, from_user TEXT NOT NULL,
  to_users TEXT NOT NULL, data TEXT NOT NULL, time INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS message_recipients (
  msg INTEGER NOT NULL, user_id INTEGER NOT NULL, user TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS message_recipients_msg ON message_recipients (msg);
-- Messages are pruned oldest first by id: no index of their times.
DROP INDEX IF EXISTS messages_time;
)sql";

}  // namespace

std::string LowerAscii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool MessageStore::Install() { return m_db.Exec(kTables); }

bool MessageStore::Add(MessageEntry &entry, uint32_t fromUserId, const MessageRecipients &to) {
  SqliteStatement st(m_db,
                     "INSERT INTO messages (from_id, from_user, to_users, data, time)"
                     " VALUES (?1, ?2, ?3, ?4, ?5)");
  st.Bind(1, fromUserId).Bind(2, entry.fromUser).Bind(3, entry.toUser).Bind(4, entry.data);
  st.Bind(5, entry.time);
  if (!st.Run()) return false;
  // The id is read right after the message insert, before the recipient inserts replace the last
  // row id. The cast keeps the low 32 bits.
  entry.id = static_cast<uint32_t>(sqlite3_last_insert_rowid(m_db.Get()));
  auto addRecipient = [&](uint32_t userId, const std::string &name) {
    SqliteStatement r(m_db,
                      "INSERT INTO message_recipients (msg, user_id, user) VALUES (?1, ?2, ?3)");
    r.Bind(1, entry.id).Bind(2, userId).Bind(3, name);
    return r.Run();
  };
  // Recipients by id store an empty name, and recipients by name store user id 0.
  for (uint32_t id : to.userIds)
    if (!addRecipient(id, std::string())) return false;
  for (const std::string &name : to.lowerNames)
    if (!addRecipient(0, name)) return false;
  return true;
}

bool MessageStore::Page(const MessageReader &reader, uint32_t lastId, uint32_t count,
                        size_t byteBudget, std::vector<MessageEntry> &out) {
  out.clear();
  if (count == 0) return true;
  // The "?2 <> 0" and "?3 <> ''" guards keep reader id 0 from matching name-only recipients, and
  // an empty name from matching id-only recipients, whose stored values are exactly 0 and ''.
  SqliteStatement st(
      m_db,
      "SELECT id, from_user, to_users, data, time FROM messages m WHERE id > ?1 AND"
      " ((?2 <> 0 AND from_id = ?2) OR EXISTS (SELECT 1 FROM message_recipients r"
      "   WHERE r.msg = m.id AND ((?2 <> 0 AND r.user_id = ?2) OR (?3 <> '' AND r.user = ?3))))"
      " ORDER BY id LIMIT ?4");
  st.Bind(1, lastId).Bind(2, reader.userId).Bind(3, reader.lowerName).Bind(4, count);
  size_t bytes = 0;
  while (st.Step()) {
    MessageEntry e{st.U32(0), st.Text(1), st.Text(2), st.Text(3), st.U32(4)};
    bytes += e.fromUser.size() + e.toUser.size() + e.data.size();
    // The entry that passes the budget is dropped unless it is the first, as in
    // ChangeLogStore::Page.
    if (!out.empty() && bytes > byteBudget) return true;
    out.push_back(std::move(e));
  }
  return st.Done();
}

}  // namespace qzsettd
