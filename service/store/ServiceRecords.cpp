/*
 * Keeps user properties, signal counts and pending agent commands in the same database as the
 * objects, through one SqliteDb. Property and signal rows live in the file. Agent commands live in
 * a temporary table of this connection, so Install creates that table again after each open and no
 * agent command outlives the connection.
 */
#include "store/ServiceRecords.h"

#include "store/MessageStore.h"

namespace qzsettd {

bool ServiceRecords::Install() {
  return m_db.Exec(R"sql(
CREATE TABLE IF NOT EXISTS user_properties (
  user_lower TEXT NOT NULL, prop INTEGER NOT NULL, data TEXT NOT NULL, PRIMARY KEY (user_lower, prop));
CREATE TABLE IF NOT EXISTS signals (
  command INTEGER PRIMARY KEY, count INTEGER NOT NULL, time INTEGER NOT NULL);
CREATE TEMP TABLE IF NOT EXISTS agent_commands (
  unique_id INTEGER PRIMARY KEY, sess INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS temp.agent_commands_sess ON agent_commands (sess);
)sql");
}

StoreStatus ServiceRecords::GetUserProperty(const std::string &user, uint32_t prop,
                                            std::string &data) {
  SqliteStatement st(m_db, "SELECT data FROM user_properties WHERE user_lower = ?1 AND prop = ?2");
  // Lower-casing the key here and in SetUserProperty makes "Admin" and "admin" one row.
  st.Bind(1, LowerAscii(user)).Bind(2, prop);
  if (st.Step()) {
    data = st.Text(0);
    return StoreStatus::kOk;
  }
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

bool ServiceRecords::SetUserProperty(const std::string &user, uint32_t prop,
                                     const std::string &data) {
  SqliteStatement st(
      m_db, "INSERT OR REPLACE INTO user_properties (user_lower, prop, data) VALUES (?1, ?2, ?3)");
  st.Bind(1, LowerAscii(user)).Bind(2, prop).Bind(3, data);
  return st.Run();
}

bool ServiceRecords::CountSignal(uint32_t command, uint32_t now) {
  // An upsert: the first signal of a command writes count 1, and each later one adds 1 and
  // overwrites time, so three signals leave count 3 and the third one's time.
  SqliteStatement st(m_db,
                     "INSERT INTO signals (command, count, time) VALUES (?1, 1, ?2)"
                     " ON CONFLICT (command) DO UPDATE SET count = count + 1, time = ?2");
  st.Bind(1, command).Bind(2, now);
  return st.Run();
}

bool ServiceRecords::Signal(uint32_t command, uint32_t &count, uint32_t &time) {
  SqliteStatement st(m_db, "SELECT count, time FROM signals WHERE command = ?1");
  st.Bind(1, command);
  // A command that was never signalled reads as count 0 and time 0, and the call still returns
  // true.
  count = time = 0;
  if (st.Step()) {
    count = st.U32(0);
    time = st.U32(1);
    return true;
  }
  return st.Done();
}

bool ServiceRecords::AddAgentCommand(uint32_t uniqueId, uint32_t sessId) {
  // Replace, so a UniqueID that is sent again belongs to the later session.
  SqliteStatement st(m_db,
                     "INSERT OR REPLACE INTO agent_commands (unique_id, sess) VALUES (?1, ?2)");
  st.Bind(1, uniqueId).Bind(2, sessId);
  return st.Run();
}

StoreStatus ServiceRecords::TakeAgentCommand(uint32_t uniqueId, uint32_t &sessId) {
  SqliteStatement st(m_db, "SELECT sess FROM agent_commands WHERE unique_id = ?1");
  st.Bind(1, uniqueId);
  // Reads and then deletes; if the delete fails, sessId has already been set but kFailed comes
  // back.
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  sessId = st.U32(0);
  SqliteStatement drop(m_db, "DELETE FROM agent_commands WHERE unique_id = ?1");
  drop.Bind(1, uniqueId);
  return drop.Run() ? StoreStatus::kOk : StoreStatus::kFailed;
}

bool ServiceRecords::CountAgentCommands(uint32_t sessId, uint32_t &count) {
  // COUNT always yields a row, so an unknown session gives 0, and false means the query failed.
  SqliteStatement st(m_db, "SELECT COUNT(*) FROM agent_commands WHERE sess = ?1");
  st.Bind(1, sessId);
  if (!st.Step()) return false;
  count = st.U32(0);
  return true;
}

bool ServiceRecords::DropAgentCommands(uint32_t sessId) {
  SqliteStatement st(m_db, "DELETE FROM agent_commands WHERE sess = ?1");
  st.Bind(1, sessId);
  return st.Run();
}

}  // namespace qzsettd
