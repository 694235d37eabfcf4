/*
 * Keeps the kTableSiteObjects records in site_objects, keyed by the pair (id, site), and their
 * locks in site_locks under the same key. Install creates both tables and the index on sess if
 * they are missing, and the other calls expect them to exist. Reads fill an ObjectRecord whose
 * tree and administrator fields stay at their defaults. Locks are plain rows that a session id
 * ties to its owner.
 */
#include "store/SiteObjectStore.h"

#include <string>

#include "store/IdSequence.h"

namespace qzsettd {
namespace {

// Locks belong to live sessions: they are in the file only so that the
// readers beside the writer see them, and are emptied at every start of
// the service (SettStore::Open).
constexpr const char *kTables = R"sql(
CREATE TABLE IF NOT EXISTS site_objects (
  id INTEGER NOT NULL, site INTEGER NOT NULL, flags INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '', data TEXT NOT NULL DEFAULT '',
  admin_create TEXT NOT NULL DEFAULT '', time_create INTEGER NOT NULL DEFAULT 0,
  admin_lastmod TEXT NOT NULL DEFAULT '', time_lastmod INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (id, site));
CREATE TABLE IF NOT EXISTS site_locks (
  id INTEGER NOT NULL, site INTEGER NOT NULL, sess INTEGER NOT NULL, owner TEXT NOT NULL,
  PRIMARY KEY (id, site));
CREATE INDEX IF NOT EXISTS site_locks_session ON site_locks (sess);
)sql";

// This order fixes Bind's parameters ?1 (id) to ?9 (time_lastmod) and the result indexes 0-8 that
// Get reads, so any change must move all three together.
constexpr const char *kColumns =
    "id, site, flags, name, data, admin_create, time_create, admin_lastmod, time_lastmod";

void Bind(SqliteStatement &st, const ObjectRecord &r) {
  st.Bind(1, r.id).Bind(2, r.siteId).Bind(3, r.flags).Bind(4, r.name).Bind(5, r.data);
  st.Bind(6, r.adminCreate).Bind(7, r.timeCreate).Bind(8, r.adminLastMod).Bind(9, r.timeLastMod);
}

}  // namespace

// Every statement uses IF NOT EXISTS, so running this on a file that already has the tables
// changes nothing.
bool SiteObjectStore::Install() { return m_db.Exec(kTables); }

StoreStatus SiteObjectStore::Get(uint32_t id, uint32_t siteId, ObjectRecord &out) {
  SqliteStatement st(
      m_db, (std::string("SELECT ") + kColumns + " FROM site_objects WHERE id = ?1 AND site = ?2")
                .c_str());
  st.Bind(1, id).Bind(2, siteId);
  // When Step returns false, Done true means no row matched, and anything else is an error.
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  // The row has no table column, so the table comes from the constant.
  out = ObjectRecord();
  out.table = kTableSiteObjects;
  out.id = st.U32(0);
  out.siteId = st.U32(1);
  out.flags = st.U32(2);
  out.name = st.Text(3);
  out.data = st.Text(4);
  out.adminCreate = st.Text(5);
  out.timeCreate = st.U32(6);
  out.adminLastMod = st.Text(7);
  out.timeLastMod = st.U32(8);
  return StoreStatus::kOk;
}

StoreStatus SiteObjectStore::Insert(ObjectRecord &record) {
  if (record.id == 0) {
    if (!NewId(m_db, record.id)) return StoreStatus::kFailed;
  } else {
    ObjectRecord existing;
    // Only this site is checked, because the key is (id, site) and the same id in another site is
    // no conflict. An error from Get is passed on unchanged.
    const StoreStatus found = Get(record.id, record.siteId, existing);
    if (found != StoreStatus::kNotFound)
      return found == StoreStatus::kOk ? StoreStatus::kExists : found;
    if (!KeepIdsAbove(m_db, record.id)) return StoreStatus::kFailed;
  }
  SqliteStatement st(m_db, (std::string("INSERT INTO site_objects (") + kColumns +
                            ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
                               .c_str());
  Bind(st, record);
  return st.Run() ? StoreStatus::kOk : StoreStatus::kFailed;
}

StoreStatus SiteObjectStore::Update(const ObjectRecord &record) {
  // id and site, bound as ?1 and ?2, appear only in the WHERE clause, so an update never moves a
  // record to another key. Every other column, the creation fields included, is overwritten from
  // the record.
  SqliteStatement st(m_db,
                     "UPDATE site_objects SET flags = ?3, name = ?4, data = ?5, admin_create = ?6,"
                     " time_create = ?7, admin_lastmod = ?8, time_lastmod = ?9"
                     " WHERE id = ?1 AND site = ?2");
  Bind(st, record);
  if (!st.Run()) return StoreStatus::kFailed;
  // An UPDATE that matches no row still ends in SQLITE_DONE, so the change count is what tells
  // kNotFound apart.
  return sqlite3_changes(m_db.Get()) > 0 ? StoreStatus::kOk : StoreStatus::kNotFound;
}

StoreStatus SiteObjectStore::GetLock(uint32_t id, uint32_t siteId, LockRecord &out) {
  SqliteStatement st(m_db, "SELECT sess, owner FROM site_locks WHERE id = ?1 AND site = ?2");
  st.Bind(1, id).Bind(2, siteId);
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  out = LockRecord{st.U32(0), st.Text(1)};
  return StoreStatus::kOk;
}

bool SiteObjectStore::SetLock(uint32_t id, uint32_t siteId, const LockRecord &lock) {
  // INSERT OR REPLACE: a lock set on a pair that is already locked passes to the new session
  // without a check here.
  SqliteStatement st(
      m_db, "INSERT OR REPLACE INTO site_locks (id, site, sess, owner) VALUES (?1,?2,?3,?4)");
  st.Bind(1, id).Bind(2, siteId).Bind(3, lock.sessId).Bind(4, lock.owner);
  return st.Run();
}

bool SiteObjectStore::ClearLock(uint32_t id, uint32_t siteId) {
  SqliteStatement st(m_db, "DELETE FROM site_locks WHERE id = ?1 AND site = ?2");
  st.Bind(1, id).Bind(2, siteId);
  return st.Run();
}

bool SiteObjectStore::ClearSessionLocks(uint32_t sessId) {
  SqliteStatement st(m_db, "DELETE FROM site_locks WHERE sess = ?1");
  st.Bind(1, sessId);
  return st.Run();
}

bool SiteObjectStore::FindForeignLock(uint32_t sessId, std::optional<LockRecord> &out) {
  out.reset();
  // LIMIT 1: whichever foreign lock SQLite meets first is the one returned.
  SqliteStatement st(m_db, "SELECT sess, owner FROM site_locks WHERE sess <> ?1 LIMIT 1");
  st.Bind(1, sessId);
  if (st.Step()) {
    out = LockRecord{st.U32(0), st.Text(1)};
    return true;
  }
  // With no row it returns true and leaves out empty; it returns false only when the step failed.
  return st.Done();
}

}  // namespace qzsettd
