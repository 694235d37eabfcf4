/*
 * Sets up and reads the change log. Install creates the log and counter tables, rebuilds an older
 * object_counters table without a row id, registers four SQL functions on the connection, masks
 * old entries once, and creates temporary triggers on objects, icons and site_objects. Each
 * trigger inserts a changelog row whose session and user come from m_actor, which SetActor fills
 * and the actor functions read through a pointer. A further trigger on changelog raises
 * table_counters and object_counters. SetActor must therefore run before the statements whose
 * changes it should be recorded for, and Page, Get, Totals, TableCounter and ObjectCounters read
 * the results.
 */
#include "store/ChangeLogStore.h"

#include <string>
#include <string_view>

#include "store/StoredSecrets.h"

namespace qzsettd {
namespace {

// With AUTOINCREMENT, SQLite never reuses the ids of deleted entries, so Page's "id > lastId"
// cursor cannot meet a reused id after pruning.
constexpr const char *kTables = R"sql(
CREATE TABLE IF NOT EXISTS changelog (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site INTEGER NOT NULL, action INTEGER NOT NULL, sess INTEGER NOT NULL, user TEXT NOT NULL,
  tbl INTEGER NOT NULL, key INTEGER NOT NULL, time INTEGER NOT NULL,
  name TEXT NOT NULL, data TEXT NOT NULL, next_data TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS table_counters (tbl INTEGER PRIMARY KEY, counter INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS object_counters (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL, counter INTEGER NOT NULL, PRIMARY KEY (tbl, id))
  WITHOUT ROWID;
-- Entries are pruned oldest first by id: no index of their times.
DROP INDEX IF EXISTS changelog_time;
CREATE TABLE IF NOT EXISTS changelog_state (key TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

// Entries written before secrets were masked get masked once.
constexpr const char *kMaskOldEntries = R"sql(
UPDATE changelog SET data = qz_mask_secrets(data), next_data = qz_mask_secrets(next_data)
  WHERE NOT EXISTS (SELECT 1 FROM changelog_state WHERE key = 'secrets_masked')
    AND (qz_may_hold_secrets(data) OR qz_may_hold_secrets(next_data));
INSERT OR IGNORE INTO changelog_state (key, value) VALUES ('secrets_masked', 1);
)sql";

// One trigger: `event` on `table` inserts an entry built from the given
// expressions (NEW and OLD rows, the actor functions); the object data
// with its secrets masked.
std::string Trigger(const char *name, const char *event, const char *table, const char *site,
                    const char *action, const char *tbl, const char *key, const char *objName,
                    const char *data, const char *nextData) {
  // Every argument is SQL text spliced in as is, so callers pass fixed expressions only. TEMP
  // keeps the trigger on this connection, and strftime('%s', 'now') gives seconds since 1970.
  return std::string("CREATE TEMP TRIGGER IF NOT EXISTS ") + name + " AFTER " + event + " ON " +
         table +
         " BEGIN INSERT INTO changelog"
         " (site, action, sess, user, tbl, key, time, name, data, next_data) VALUES (" +
         site + ", " + action + ", qz_change_session(), qz_change_user(), " + tbl + ", " + key +
         ", CAST(strftime('%s', 'now') AS INTEGER), " + objName + ", qz_mask_secrets(" + data +
         "), qz_mask_secrets(" + nextData + ")); END;\n";
}

// Every column that carries content; the sibling order ("previous") and
// the priority are bookkeeping that other changes already account for.
constexpr const char *kObjectContentColumns =
    "UPDATE OF tbl, id, site, flags, name, data, admin_create, time_create, admin_lastmod,"
    " time_lastmod, parent_id, icon_id, pub_type, sid, hwid, config, dev_type, dev_state";

// Action codes follow ChangeEntry: 1 for create, 2 for update, 3 for delete. Icons are logged with
// site 0 and table 31, and site objects with table 43. The text "''" supplies the empty side, for
// example a create's data.
std::string TriggerSql() {
  std::string sql;
  sql += Trigger("changelog_object_create", "INSERT", "objects", "NEW.site", "1", "NEW.tbl",
                 "NEW.id", "NEW.name", "''", "NEW.data");
  sql += Trigger("changelog_object_update", kObjectContentColumns, "objects", "NEW.site", "2",
                 "NEW.tbl", "NEW.id", "NEW.name", "OLD.data", "NEW.data");
  sql += Trigger("changelog_object_delete", "DELETE", "objects", "OLD.site", "3", "OLD.tbl",
                 "OLD.id", "OLD.name", "OLD.data", "''");
  sql += Trigger("changelog_icon_create", "INSERT", "icons", "0", "1", "31", "NEW.id", "''", "''",
                 "''");
  sql += Trigger("changelog_icon_delete", "DELETE", "icons", "0", "3", "31", "OLD.id", "''", "''",
                 "''");
  sql += Trigger("changelog_site_object_create", "INSERT", "site_objects", "NEW.site", "1", "43",
                 "NEW.id", "NEW.name", "''", "NEW.data");
  // Unlike the objects trigger, this one fires on an update of any column of site_objects.
  sql += Trigger("changelog_site_object_update", "UPDATE", "site_objects", "NEW.site", "2", "43",
                 "NEW.id", "NEW.name", "OLD.data", "NEW.data");
  sql += Trigger("changelog_site_object_delete", "DELETE", "site_objects", "OLD.site", "3", "43",
                 "OLD.id", "OLD.name", "OLD.data", "''");
  // Each entry that the triggers above insert fires this trigger too. The upserts start a table or
  // object at 1 and then add 1, so three updates of object 7 in table 21 leave object_counters
  // (21, 7) at 3.
  sql += R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS changelog_counters AFTER INSERT ON changelog BEGIN
  INSERT INTO table_counters (tbl, counter) VALUES (NEW.tbl, 1)
    ON CONFLICT (tbl) DO UPDATE SET counter = counter + 1;
  INSERT INTO object_counters (tbl, id, counter) VALUES (NEW.tbl, NEW.key, 1)
    ON CONFLICT (tbl, id) DO UPDATE SET counter = counter + 1;
END;
)sql";
  return sql;
}

// The user data is &m_actor, which Install registered, so this returns whatever SetActor last
// stored, or 0 before any call.
void ActorSession(sqlite3_context *context, int, sqlite3_value **) {
  const auto *actor = static_cast<const ChangeLogStore::Actor *>(sqlite3_user_data(context));
  sqlite3_result_int64(context, actor->sessId);
}

// A NULL argument yields an empty view. The length comes from sqlite3_value_bytes after
// sqlite3_value_text, so it measures the UTF-8 text and keeps embedded NUL bytes.
std::string_view TextArgument(sqlite3_value *value) {
  const auto *text = sqlite3_value_text(value);
  return text ? std::string_view(reinterpret_cast<const char *>(text),
                                 size_t(sqlite3_value_bytes(value)))
              : std::string_view();
}

// Text that MayHoldSecrets rejects is returned as the original value, type included, without a
// copy. SQLITE_TRANSIENT makes SQLite copy the masked text before the local string is destroyed.
void MaskSecretsFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  const std::string_view text = TextArgument(argv[0]);
  if (!MayHoldSecrets(text)) return sqlite3_result_value(context, argv[0]);
  const std::string masked = MaskSecrets(std::string(text));
  sqlite3_result_text(context, masked.data(), int(masked.size()), SQLITE_TRANSIENT);
}

void MayHoldSecretsFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  sqlite3_result_int(context, MayHoldSecrets(TextArgument(argv[0])) ? 1 : 0);
}

void ActorUser(sqlite3_context *context, int, sqlite3_value **) {
  const auto *actor = static_cast<const ChangeLogStore::Actor *>(sqlite3_user_data(context));
  // SQLITE_TRANSIENT makes SQLite copy the name, so a later SetActor cannot change a result
  // already returned.
  sqlite3_result_text(context, actor->user.data(), int(actor->user.size()), SQLITE_TRANSIENT);
}

// Stores of earlier versions keep the object counters with a row id, so
// that every change wrote two b-trees for them; the copy keeps every count.
bool KeepObjectCountersByKey(SqliteDb &db) {
  std::string sql;
  {
    SqliteStatement st(
        db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'object_counters'");
    // No row means there is no such table. A failed step, as opposed to the clean end of the
    // statement, makes the call fail.
    if (st.Step())
      sql = st.Text(0);
    else if (!st.Done())
      return false;
  }
  // A missing table or one already declared WITHOUT ROWID needs no copy, so repeated installs do
  // nothing here.
  if (sql.empty() || sql.find("WITHOUT ROWID") != std::string::npos) return true;
  // The copy, drop and rename commit together only when every step succeeded.
  SqliteTransaction transaction(db);
  return transaction.Began() &&
         db.Exec(
             "CREATE TABLE object_counters_by_key ("
             " tbl INTEGER NOT NULL, id INTEGER NOT NULL, counter INTEGER NOT NULL,"
             " PRIMARY KEY (tbl, id)) WITHOUT ROWID;"
             "INSERT INTO object_counters_by_key (tbl, id, counter)"
             " SELECT tbl, id, counter FROM object_counters;"
             "DROP TABLE object_counters;"
             "ALTER TABLE object_counters_by_key RENAME TO object_counters;") &&
         transaction.Commit();
}

// This order fixes the indexes ReadEntry reads: id is column 0 and next_data is column 10.
constexpr const char *kEntryColumns =
    "id, site, action, sess, user, tbl, key, time, name, data, next_data";

ChangeEntry ReadEntry(const SqliteStatement &st) {
  ChangeEntry e;
  e.id = st.U32(0);
  e.siteId = st.U32(1);
  e.action = st.U32(2);
  e.sessId = st.U32(3);
  e.user = st.Text(4);
  e.table = st.U32(5);
  e.key = st.U32(6);
  e.time = st.U32(7);
  e.name = st.Text(8);
  e.data = st.Text(9);
  e.nextData = st.Text(10);
  return e;
}

}  // namespace

bool ChangeLogStore::Install() {
  if (!m_db.Exec(kTables) || !KeepObjectCountersByKey(m_db)) return false;
  for (auto [name, function] :
       {std::pair{"qz_change_session", &ActorSession}, std::pair{"qz_change_user", &ActorUser}}) {
    // Passing &m_actor ties these functions to this object for the connection's life; the deleted
    // copy operations keep that address fixed. The functions must exist before kMaskOldEntries and
    // the triggers call them.
    if (sqlite3_create_function_v2(m_db.Get(), name, 0, SQLITE_UTF8, &m_actor, function, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      return false;
  }
  for (auto [name, function] : {std::pair{"qz_mask_secrets", &MaskSecretsFunction},
                                std::pair{"qz_may_hold_secrets", &MayHoldSecretsFunction}}) {
    // The masking functions are declared deterministic and take no user data. The actor functions
    // are not, because their result changes with SetActor.
    if (sqlite3_create_function_v2(m_db.Get(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   function, nullptr, nullptr, nullptr) != SQLITE_OK)
      return false;
  }
  // Old entries are masked before the triggers exist, so the one-time pass covers only entries
  // written earlier.
  return m_db.Exec(kMaskOldEntries) && m_db.Exec(TriggerSql().c_str());
}

void ChangeLogStore::SetActor(uint32_t sessId, const std::string &user) {
  m_actor.sessId = sessId;
  m_actor.user = user;
}

bool ChangeLogStore::Page(uint32_t lastId, uint32_t count, size_t byteBudget,
                          std::vector<ChangeEntry> &out) {
  out.clear();
  if (count == 0) return true;
  // The LIMIT caps the rows read at count, and the byte budget below may stop the loop sooner.
  SqliteStatement st(m_db, (std::string("SELECT ") + kEntryColumns +
                            " FROM changelog WHERE id > ?1 ORDER BY id LIMIT ?2")
                               .c_str());
  st.Bind(1, lastId).Bind(2, count);
  size_t bytes = 0;
  while (st.Step()) {
    ChangeEntry e = ReadEntry(st);
    // The sum includes the entry being read, and on passing the budget that entry is dropped. With
    // a budget of 100 and entries of 60 and 50 bytes, only the first is returned, while a first
    // entry of 150 bytes still comes back alone.
    bytes += e.user.size() + e.name.size() + e.data.size() + e.nextData.size();
    if (!out.empty() && bytes > byteBudget) return true;
    out.push_back(std::move(e));
  }
  return st.Done();
}

bool ChangeLogStore::Get(uint32_t id, ChangeEntry &out, bool &found) {
  SqliteStatement st(
      m_db, (std::string("SELECT ") + kEntryColumns + " FROM changelog WHERE id = ?1").c_str());
  st.Bind(1, id);
  // A missing entry and a failed step both leave found false; the return value from st.Done()
  // tells them apart.
  found = st.Step();
  if (found) out = ReadEntry(st);
  return found || st.Done();
}

bool ChangeLogStore::Totals(uint32_t &changes, uint32_t &lastTime) {
  // Both values come from scalar subqueries in one row, so the step yields a row even on an empty
  // log. COALESCE turns empty tables into 0, and the time is that of the highest id, not the
  // largest time.
  SqliteStatement st(
      m_db,
      "SELECT (SELECT COALESCE(SUM(counter), 0) FROM table_counters),"
      " (SELECT COALESCE((SELECT time FROM changelog ORDER BY id DESC LIMIT 1), 0))");
  if (!st.Step()) return false;
  changes = st.U32(0);
  lastTime = st.U32(1);
  return true;
}

bool ChangeLogStore::TableCounter(uint32_t table, uint32_t &counter) {
  SqliteStatement st(m_db, "SELECT counter FROM table_counters WHERE tbl = ?1");
  st.Bind(1, table);
  // The counter is reset first, so a table with no row reports 0 together with true.
  counter = 0;
  if (st.Step()) {
    counter = st.U32(0);
    return true;
  }
  return st.Done();
}

bool ChangeLogStore::ObjectCounters(uint32_t table, std::map<uint32_t, uint32_t> &out) {
  out.clear();
  SqliteStatement st(m_db, "SELECT id, counter FROM object_counters WHERE tbl = ?1");
  st.Bind(1, table);
  while (st.Step()) out[st.U32(0)] = st.U32(1);
  return st.Done();
}

}  // namespace qzsettd
