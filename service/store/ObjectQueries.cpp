/*
 * Answers the catalogue's lookups and keeps each object's place in the order of its table and
 * site, all through SQL on the objects table. Install adds the priority column and a trigger that
 * numbers new rows. PriorityOrder, Neighbour and Tied read that order, Renumber rewrites it
 * densely from 1 with SetPriority, and MovePriority records an administrator's move together with
 * the audit columns. Every method works through one SqliteDb, and the trigger exists only once
 * Install has run on that connection.
 */
#include "store/ObjectQueries.h"

#include "store/SchemaUpgrade.h"

namespace qzsettd {

// The trigger is TEMP, so it belongs to this connection and must be created again after each open.
// It fires only for rows inserted with priority 0, the column default, and MAX includes the new
// row itself: with priorities 1 to 5 already in that table and site the new object gets 6, and an
// object alone there gets 0 + 1 = 1.
bool ObjectQueries::Install() {
  // A new object comes last: one above the highest priority of its table
  // and site, read at the end of the order's index.
  return AddColumnIfMissing(m_db, "objects", "priority", "INTEGER NOT NULL DEFAULT 0") &&
         m_db.Exec(R"sql(
CREATE INDEX IF NOT EXISTS objects_order ON objects (tbl, site, priority, id);
CREATE TEMP TRIGGER IF NOT EXISTS objects_priority AFTER INSERT ON objects WHEN NEW.priority = 0
BEGIN
  UPDATE objects SET priority = (SELECT MAX(priority) + 1 FROM objects
                                 WHERE tbl = NEW.tbl AND site = NEW.site)
  WHERE tbl = NEW.tbl AND id = NEW.id;
END;
)sql");
}

// The key is table and id together, so one id may sit in several tables; the list tells which
// ones.
bool ObjectQueries::TablesWithId(uint32_t id, std::vector<uint32_t> &tables) {
  tables.clear();
  SqliteStatement st(m_db, "SELECT tbl FROM objects WHERE id = ?1 ORDER BY tbl");
  st.Bind(1, id);
  while (st.Step()) tables.push_back(st.U32(0));
  return st.Done();
}

StoreStatus ObjectQueries::FindByName(uint32_t table, const std::string &name, uint32_t siteId,
                                      uint32_t &id) {
  SqliteStatement st(m_db,
                     "SELECT id FROM objects WHERE tbl = ?1 AND name = ?2 AND (?3 = 0 OR site = ?3)"
                     " ORDER BY id LIMIT 1");
  st.Bind(1, table).Bind(2, name).Bind(3, siteId);
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  id = st.U32(0);
  return StoreStatus::kOk;
}

// Keyed by id over every site of the table; within one table an id appears only once, since table
// and id form the key.
bool ObjectQueries::Priorities(uint32_t table, std::map<uint32_t, uint32_t> &out) {
  out.clear();
  SqliteStatement st(m_db, "SELECT id, priority FROM objects WHERE tbl = ?1");
  st.Bind(1, table);
  while (st.Step()) out[st.U32(0)] = st.U32(1);
  return st.Done();
}

bool ObjectQueries::PriorityOrder(uint32_t table, uint32_t siteId,
                                  std::vector<PriorityEntry> &out) {
  out.clear();
  // The boolean priority = 0 sorts false before true, so numbered rows come first by priority and
  // then id, and unnumbered ones last by id: priorities A 2, B 0, C 1 give C, A, B.
  SqliteStatement st(m_db,
                     "SELECT id, priority FROM objects WHERE tbl = ?1 AND site = ?2"
                     " ORDER BY priority = 0, priority, id");
  st.Bind(1, table).Bind(2, siteId);
  while (st.Step()) out.push_back(PriorityEntry{st.U32(0), st.U32(1)});
  return st.Done();
}

bool ObjectQueries::PriorityOf(uint32_t table, uint32_t id, uint32_t &priority) {
  SqliteStatement st(m_db, "SELECT priority FROM objects WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id);
  // False both when no such object exists and when the step fails.
  if (!st.Step()) return false;
  priority = st.U32(0);
  return true;
}

bool ObjectQueries::HasUnnumbered(uint32_t table, uint32_t siteId, bool &has) {
  SqliteStatement st(m_db,
                     "SELECT 1 FROM objects WHERE tbl = ?1 AND site = ?2 AND priority = 0 LIMIT 1");
  st.Bind(1, table).Bind(2, siteId);
  has = st.Step();
  // has is true when a row was found; false comes back only when the query neither gave a row nor
  // finished.
  return has || st.Done();
}

bool ObjectQueries::Neighbour(uint32_t table, uint32_t siteId, const PriorityEntry &from,
                              bool towardsFront, PriorityEntry &out, bool &found) {
  // Row values compare lexicographically, so ties in priority are split by id, and towards the
  // front the largest pair below `from` wins: from (3, 10), with (3, 7) and (2, 12) present, gives
  // (3, 7).
  SqliteStatement st(
      m_db, towardsFront ? "SELECT id, priority FROM objects WHERE tbl = ?1 AND site = ?2"
                           " AND (priority, id) < (?3, ?4) ORDER BY priority DESC, id DESC LIMIT 1"
                         : "SELECT id, priority FROM objects WHERE tbl = ?1 AND site = ?2"
                           " AND (priority, id) > (?3, ?4) ORDER BY priority, id LIMIT 1");
  st.Bind(1, table).Bind(2, siteId).Bind(3, from.priority).Bind(4, from.id);
  found = st.Step();
  if (found) out = PriorityEntry{st.U32(0), st.U32(1)};
  return found || st.Done();
}

bool ObjectQueries::Tied(uint32_t table, uint32_t siteId, const PriorityEntry &entry, bool &tied) {
  SqliteStatement st(m_db,
                     "SELECT 1 FROM objects WHERE tbl = ?1 AND site = ?2 AND priority = ?3"
                     " AND id <> ?4 LIMIT 1");
  st.Bind(1, table).Bind(2, siteId).Bind(3, entry.priority).Bind(4, entry.id);
  tied = st.Step();
  return tied || st.Done();
}

// Gives positions 1 to n in PriorityOrder's order and writes only rows whose number changes: (id
// 5, 2), (id 9, 4), (id 7, 0) become 1, 2, 3. A failed write stops the walk, and the rows before
// it keep their new numbers.
bool ObjectQueries::Renumber(uint32_t table, uint32_t siteId) {
  std::vector<PriorityEntry> order;
  if (!PriorityOrder(table, siteId, order)) return false;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint32_t wanted = static_cast<uint32_t>(i + 1);
    if (order[i].priority != wanted && !SetPriority(table, order[i].id, wanted)) return false;
  }
  return true;
}

bool ObjectQueries::SetPriority(uint32_t table, uint32_t id, uint32_t priority) {
  SqliteStatement st(m_db, "UPDATE objects SET priority = ?3 WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id).Bind(3, priority);
  return st.Run();
}

bool ObjectQueries::MovePriority(uint32_t table, uint32_t id, uint32_t priority,
                                 const std::string &admin, uint32_t time) {
  SqliteStatement st(m_db,
                     "UPDATE objects SET priority = ?3, admin_lastmod = ?4, time_lastmod = ?5"
                     " WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id).Bind(3, priority).Bind(4, admin).Bind(5, time);
  return st.Run();
}

}  // namespace qzsettd
