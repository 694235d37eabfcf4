#include "store/SettStore.h"

#include <fcntl.h>
#include <unistd.h>

#include "store/CatalogueStore.h"
#include "store/IdSequence.h"
#include <cerrno>
#include <cstring>

namespace qzsettd {
namespace {

// Objects are keyed by table and id together, typed values by table, site and key, and locks hold
// one row per object with its session, indexed by session so a session's locks can be cleared. The
// drop removes any index named objects_parent before objects_sibling is created.
constexpr const char *kSchema = R"sql(
PRAGMA foreign_keys = OFF;
CREATE TABLE IF NOT EXISTS objects (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL,
  site INTEGER NOT NULL DEFAULT 0, flags INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '', data TEXT NOT NULL DEFAULT '',
  admin_create TEXT NOT NULL DEFAULT '', time_create INTEGER NOT NULL DEFAULT 0,
  admin_lastmod TEXT NOT NULL DEFAULT '', time_lastmod INTEGER NOT NULL DEFAULT 0,
  parent_id INTEGER NOT NULL DEFAULT 0, previous INTEGER NOT NULL DEFAULT 0,
  icon_id INTEGER NOT NULL DEFAULT 0, pub_type INTEGER NOT NULL DEFAULT 0,
  sid TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (tbl, id));
-- One index per lookup. Each ends in the id: lookups that want the lowest
-- id need no sort, so the planner takes the index over the primary key.
-- The sibling chains only concern published objects (table 17).
DROP INDEX IF EXISTS objects_parent;
CREATE INDEX IF NOT EXISTS objects_sibling ON objects (parent_id, previous, id) WHERE tbl = 17;
CREATE INDEX IF NOT EXISTS objects_id ON objects (id);
CREATE INDEX IF NOT EXISTS objects_name ON objects (tbl, name, id);
CREATE TABLE IF NOT EXISTS icons (
  id INTEGER PRIMARY KEY, md5 TEXT NOT NULL UNIQUE, bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS gen_values (
  tbl INTEGER NOT NULL, site INTEGER NOT NULL, key TEXT NOT NULL,
  type INTEGER NOT NULL, num INTEGER NOT NULL DEFAULT 0, text TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (tbl, site, key));
CREATE TABLE IF NOT EXISTS locks (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL,
  sess INTEGER NOT NULL, owner TEXT NOT NULL,
  PRIMARY KEY (tbl, id));
CREATE INDEX IF NOT EXISTS locks_session ON locks (sess);
)sql";

// The sibling chains' index holds published objects only (the other
// tables' writes do not pay for it); a query can use it only when it names
// the table as this same literal, and the planner, which cannot tell how
// many objects a folder holds, is told to where it might choose to read
// every published object instead.
constexpr const char *kIsPubObject = "tbl = 17";
// If the published table's number changes, the build fails here instead of the sibling queries
// losing their index.
static_assert(kTablePublished == 17, "kIsPubObject and objects_sibling name table 17");

// The order fixes positions: ReadObject reads columns 0 to 14 and BindObject binds ?1 to ?15 in
// this order, and the inserts and selects use this list, so a change here must be matched in both.
constexpr const char *kObjectColumns =
    "tbl, id, site, flags, name, data, admin_create, time_create, admin_lastmod, time_lastmod,"
    " parent_id, previous, icon_id, pub_type, sid";

// Columns 0 to 10 are the ones shared with the other tables; 11 to 14 are the published-object
// fields.
ObjectRecord ReadObject(const SqliteStatement &st) {
  ObjectRecord r;
  ReadCommonObjectColumns(st, r);
  r.previous = st.U32(11);
  r.iconId = st.U32(12);
  r.pubType = st.U32(13);
  r.sid = st.Text(14);
  return r;
}

// The table bound to ?1 is the record's own.
void BindObject(SqliteStatement &st, const ObjectRecord &r) {
  BindCommonObjectColumns(st, r.table, r);
  st.Bind(12, r.previous).Bind(13, r.iconId).Bind(14, r.pubType).Bind(15, r.sid);
}

// A step failure returns false and leaves the rows read so far in out.
bool ReadObjects(SqliteStatement &st, std::vector<ObjectRecord> &out) {
  out.clear();
  while (st.Step()) out.push_back(ReadObject(st));
  return st.Done();
}

// Column 3 holds the ValueType as the integer that PutValue writes.
ValueRecord ReadValue(const SqliteStatement &st) {
  ValueRecord v;
  v.table = st.U32(0);
  v.siteId = st.U32(1);
  v.key = st.Text(2);
  v.type = static_cast<ValueType>(st.Int(3));
  v.number = st.U32(4);
  v.text = st.Text(5);
  return v;
}

}  // namespace

// Fills ?1 to ?11; the table is passed apart from r.table, and the caller binds any later columns
// from ?12.
void BindCommonObjectColumns(SqliteStatement &st, uint32_t table, const ObjectRecord &r) {
  st.Bind(1, table).Bind(2, r.id).Bind(3, r.siteId).Bind(4, r.flags);
  st.Bind(5, r.name).Bind(6, r.data).Bind(7, r.adminCreate).Bind(8, r.timeCreate);
  st.Bind(9, r.adminLastMod).Bind(10, r.timeLastMod).Bind(11, r.parentId);
}

void ReadCommonObjectColumns(const SqliteStatement &st, ObjectRecord &r) {
  r.table = st.U32(0);
  r.id = st.U32(1);
  r.siteId = st.U32(2);
  r.flags = st.U32(3);
  r.name = st.Text(4);
  r.data = st.Text(5);
  r.adminCreate = st.Text(6);
  r.timeCreate = st.U32(7);
  r.adminLastMod = st.Text(8);
  r.timeLastMod = st.U32(9);
  r.parentId = st.U32(10);
}

// Id 0 asks the sequence for a new one. A given id is refused with kExists if any table holds it,
// not only the record's table, so a claimed id is unused everywhere; otherwise KeepIdsAbove is
// told of it.
StoreStatus ClaimObjectId(SqliteDb &db, uint32_t &id) {
  if (id == 0) return NewId(db, id) ? StoreStatus::kOk : StoreStatus::kFailed;
  SqliteStatement taken(db, "SELECT 1 FROM objects WHERE id = ?1 LIMIT 1");
  taken.Bind(1, id);
  if (taken.Step()) return StoreStatus::kExists;
  if (!taken.Done()) return StoreStatus::kFailed;
  return KeepIdsAbove(db, id) ? StoreStatus::kOk : StoreStatus::kFailed;
}

// The catalogue store gets this store's connection, so its tables live in the same database.
SettStore::SettStore() : m_catalogue(std::make_unique<CatalogueStore>(m_db)) {}

SettStore::~SettStore() = default;

bool SettStore::Open(const std::string &path, std::string *why, OpenAs as) {
  // An empty path skips the file step below and is called "in memory" in messages.
  const std::string name = path.empty() ? std::string("in memory") : path;
  // The store holds administrators and settings: private to the service.
  // SQLite gives its journal files the database file's mode.
  if (!path.empty()) {
    // Creating the file here with mode 0600 gives it owner-only access; O_CREAT applies a mode
    // only on creation, so an existing file keeps its own. The descriptor is closed at once.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (why) *why = "cannot open the database " + name + ": " + strerror(errno);
      return false;
    }
    close(fd);
  }
  if (!m_db.Open(path)) {
    if (why) *why = "cannot open the database " + name + ": " + m_db.LastError();
    return false;
  }
  // Durable once committed: the WAL is synced at every commit, and a reply
  // leaves only after its commit. Statement journals stay in memory (a
  // write's undo is small; a file for it costs more than the write), and
  // the WAL shrinks back after a checkpoint once it has grown past 64 MiB.
  if (!m_db.Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA temp_store = MEMORY;"
                 " PRAGMA journal_size_limit = 67108864") ||
      !m_db.Exec(kSchema) || (as == OpenAs::kService && !m_db.Exec("DELETE FROM locks"))) {
    // Closing here means a failed Open leaves no half-prepared connection, and m_path keeps its
    // old value.
    if (why) *why = "cannot use the database " + name + ": " + m_db.LastError();
    m_db.Close();
    return false;
  }
  // site_locks is not in kSchema, so it is cleared only after the catalogue and the id sequence
  // are installed; like the locks above, it is emptied only in service mode.
  if (!m_catalogue->Install() || !InstallIdSequence(m_db) ||
      (as == OpenAs::kService && !m_db.Exec("DELETE FROM site_locks"))) {
    if (why) *why = "cannot prepare the catalogue tables in " + name + ": " + m_db.LastError();
    m_db.Close();
    return false;
  }
  m_path = path;
  return true;
}

bool SettStore::OpenReader(const std::string &path, std::string *why) {
  if (!m_db.Open(path, SqliteDb::Mode::kReadOnly)) {
    if (why) *why = "cannot open the database " + path + " for reading: " + m_db.LastError();
    return false;
  }
  m_path = path;
  return true;
}

StoreStatus SettStore::GetObject(uint32_t table, uint32_t id, ObjectRecord &out) {
  SqliteStatement st(
      m_db, (std::string("SELECT ") + kObjectColumns + " FROM objects WHERE tbl = ?1 AND id = ?2")
                .c_str());
  st.Bind(1, table).Bind(2, id);
  if (st.Step()) {
    out = ReadObject(st);
    return StoreStatus::kOk;
  }
  // A step that neither gives a row nor finishes is kFailed; no row at all is kNotFound.
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

StoreStatus SettStore::InsertObject(ObjectRecord &record) {
  // A claim refused with kExists or kFailed is passed back as it is, and nothing is inserted.
  const StoreStatus claimed = ClaimObjectId(m_db, record.id);
  if (claimed != StoreStatus::kOk) return claimed;
  return InsertImportedObject(record);
}

// The id is taken as given, without the check across tables; an id already used in the same table
// makes the insert fail, and that comes back as kFailed, not kExists.
StoreStatus SettStore::InsertImportedObject(const ObjectRecord &record) {
  if (!KeepIdsAbove(m_db, record.id)) return StoreStatus::kFailed;
  SqliteStatement st(m_db, (std::string("INSERT INTO objects (") + kObjectColumns +
                            ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)")
                               .c_str());
  BindObject(st, record);
  return st.Run() ? StoreStatus::kOk : StoreStatus::kFailed;
}

StoreStatus SettStore::UpdateObject(const ObjectRecord &r) {
  // kPriorityAfterSiteChange is spliced in as one more SET assignment after sid.
  SqliteStatement st(
      m_db, (std::string("UPDATE objects SET site=?3, flags=?4, name=?5, data=?6, admin_create=?7,"
                         " time_create=?8, admin_lastmod=?9, time_lastmod=?10,"
                         " parent_id=?11, previous=?12, icon_id=?13, pub_type=?14,"
                         " sid=?15, ") +
             kPriorityAfterSiteChange + " WHERE tbl=?1 AND id=?2")
                .c_str());
  BindObject(st, r);
  if (!st.Run()) return StoreStatus::kFailed;
  // No changed row means no object with that table and id: kNotFound.
  return sqlite3_changes(m_db.Get()) > 0 ? StoreStatus::kOk : StoreStatus::kNotFound;
}

StoreStatus SettStore::DeleteObject(uint32_t table, uint32_t id) {
  SqliteStatement st(m_db, "DELETE FROM objects WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id);
  if (!st.Run()) return StoreStatus::kFailed;
  return sqlite3_changes(m_db.Get()) > 0 ? StoreStatus::kOk : StoreStatus::kNotFound;
}

bool SettStore::ListObjects(uint32_t table, uint32_t siteId, std::vector<ObjectRecord> &out) {
  // Site 0 lists every site of the table.
  SqliteStatement st(m_db, (std::string("SELECT ") + kObjectColumns +
                            " FROM objects WHERE tbl = ?1 AND (?2 = 0 OR site = ?2) ORDER BY id")
                               .c_str());
  st.Bind(1, table).Bind(2, siteId);
  return ReadObjects(st, out);
}

bool SettStore::ListChildren(uint32_t parentId, std::vector<ObjectRecord> &out) {
  // INDEXED BY makes the prepare fail if objects_sibling cannot be used, and that partial index
  // can be used only when the WHERE names kIsPubObject literally.
  SqliteStatement st(m_db, (std::string("SELECT ") + kObjectColumns +
                            " FROM objects INDEXED BY objects_sibling WHERE " + kIsPubObject +
                            " AND parent_id = ?1 ORDER BY id")
                               .c_str());
  st.Bind(1, parentId);
  return ReadObjects(st, out);
}

// Finds the next object in a sibling chain: the one in this parent whose previous is `previous`,
// other than excludeId, with the lowest id first. With A first (previous 0) and B after A,
// FindSuccessor(parent, A, 0) gives B.
bool SettStore::FindSuccessor(uint32_t parentId, uint32_t previous, uint32_t excludeId,
                              uint32_t &id) {
  SqliteStatement st(m_db,
                     (std::string("SELECT id FROM objects WHERE ") + kIsPubObject +
                      " AND parent_id = ?1 AND previous = ?2 AND id <> ?3 ORDER BY id LIMIT 1")
                         .c_str());
  st.Bind(1, parentId).Bind(2, previous).Bind(3, excludeId);
  id = 0;
  if (st.Step()) id = st.U32(0);
  // id 0 means there is no successor; false only on a failed step.
  return st.Done() || id != 0;
}

bool SettStore::SetPrevious(uint32_t id, uint32_t previous) {
  SqliteStatement st(m_db, "UPDATE objects SET previous = ?3 WHERE tbl = ?1 AND id = ?2");
  // Only published objects have sibling chains, so the table is fixed.
  st.Bind(1, kTablePublished).Bind(2, id).Bind(3, previous);
  return st.Run();
}

bool SettStore::HasChildren(uint32_t parentId, bool &has) {
  SqliteStatement st(m_db, (std::string("SELECT 1 FROM objects INDEXED BY objects_sibling WHERE ") +
                            kIsPubObject + " AND parent_id = ?1 LIMIT 1")
                               .c_str());
  st.Bind(1, parentId);
  has = st.Step();
  return has || st.Done();
}

StoreStatus SettStore::GetIcon(uint32_t id, IconRecord &out) {
  SqliteStatement st(m_db, "SELECT id, md5, bytes FROM icons WHERE id = ?1");
  st.Bind(1, id);
  if (st.Step()) {
    out.id = st.U32(0);
    out.md5 = st.Text(1);
    out.bytes = st.Blob(2);
    return StoreStatus::kOk;
  }
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

StoreStatus SettStore::FindIcon(const std::string &md5, uint32_t &id) {
  SqliteStatement st(m_db, "SELECT id FROM icons WHERE md5 = ?1");
  st.Bind(1, md5);
  if (st.Step()) {
    id = st.U32(0);
    return StoreStatus::kOk;
  }
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

// Icons draw their ids from the same sequence as objects, and record.id is set even when the
// insert then fails.
StoreStatus SettStore::InsertIcon(IconRecord &record) {
  if (record.id == 0 ? !NewId(m_db, record.id) : !KeepIdsAbove(m_db, record.id))
    return StoreStatus::kFailed;
  SqliteStatement st(m_db, "INSERT INTO icons (id, md5, bytes) VALUES (?1, ?2, ?3)");
  st.Bind(1, record.id).Bind(2, record.md5).BindBlob(3, record.bytes.data(), record.bytes.size());
  if (st.Run()) return StoreStatus::kOk;
  // A taken md5 or id gives kExists; any other error gives kFailed.
  return sqlite3_extended_errcode(m_db.Get()) == SQLITE_CONSTRAINT_UNIQUE ||
                 sqlite3_extended_errcode(m_db.Get()) == SQLITE_CONSTRAINT_PRIMARYKEY
             ? StoreStatus::kExists
             : StoreStatus::kFailed;
}

StoreStatus SettStore::DeleteIcon(uint32_t id) {
  SqliteStatement st(m_db, "DELETE FROM icons WHERE id = ?1");
  st.Bind(1, id);
  if (!st.Run()) return StoreStatus::kFailed;
  return sqlite3_changes(m_db.Get()) > 0 ? StoreStatus::kOk : StoreStatus::kNotFound;
}

bool SettStore::ListIcons(std::vector<IconRecord> &out) {
  out.clear();
  SqliteStatement st(m_db, "SELECT id, md5, bytes FROM icons ORDER BY id");
  while (st.Step()) out.push_back(IconRecord{st.U32(0), st.Text(1), st.Blob(2)});
  return st.Done();
}

StoreStatus SettStore::GetValue(uint32_t table, uint32_t siteId, const std::string &key,
                                ValueRecord &out) {
  SqliteStatement st(m_db,
                     "SELECT tbl, site, key, type, num, text FROM gen_values"
                     " WHERE tbl = ?1 AND site = ?2 AND key = ?3");
  st.Bind(1, table).Bind(2, siteId).Bind(3, key);
  if (st.Step()) {
    out = ReadValue(st);
    return StoreStatus::kOk;
  }
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

bool SettStore::PutValue(const ValueRecord &v) {
  // INSERT OR REPLACE overwrites the value stored under the same table, site and key.
  SqliteStatement st(m_db,
                     "INSERT OR REPLACE INTO gen_values (tbl, site, key, type, num, text)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  st.Bind(1, v.table).Bind(2, v.siteId).Bind(3, v.key).Bind(4, static_cast<int>(v.type));
  st.Bind(5, v.number).Bind(6, v.text);
  return st.Run();
}

bool SettStore::DeleteValue(uint32_t table, uint32_t siteId, const std::string &key) {
  SqliteStatement st(m_db, "DELETE FROM gen_values WHERE tbl = ?1 AND site = ?2 AND key = ?3");
  st.Bind(1, table).Bind(2, siteId).Bind(3, key);
  // Also true when no such value existed.
  return st.Run();
}

bool SettStore::ListValues(uint32_t table, uint32_t siteId, std::vector<ValueRecord> &out) {
  out.clear();
  SqliteStatement st(m_db,
                     "SELECT tbl, site, key, type, num, text FROM gen_values"
                     " WHERE tbl = ?1 AND site = ?2 ORDER BY key");
  st.Bind(1, table).Bind(2, siteId);
  while (st.Step()) out.push_back(ReadValue(st));
  return st.Done();
}

StoreStatus SettStore::GetLock(uint32_t table, uint32_t id, LockRecord &out) {
  SqliteStatement st(m_db, "SELECT sess, owner FROM locks WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id);
  if (st.Step()) {
    out.sessId = st.U32(0);
    out.owner = st.Text(1);
    return StoreStatus::kOk;
  }
  return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
}

bool SettStore::SetLock(uint32_t table, uint32_t id, const LockRecord &lock) {
  // Replaces any lock on the object, whoever holds it.
  SqliteStatement st(m_db,
                     "INSERT OR REPLACE INTO locks (tbl, id, sess, owner) VALUES (?1,?2,?3,?4)");
  st.Bind(1, table).Bind(2, id).Bind(3, lock.sessId).Bind(4, lock.owner);
  return st.Run();
}

bool SettStore::ClearLock(uint32_t table, uint32_t id) {
  SqliteStatement st(m_db, "DELETE FROM locks WHERE tbl = ?1 AND id = ?2");
  st.Bind(1, table).Bind(2, id);
  return st.Run();
}

bool SettStore::ClearSessionLocks(uint32_t sessId) {
  SqliteStatement st(m_db, "DELETE FROM locks WHERE sess = ?1");
  st.Bind(1, sessId);
  // The catalogue's site-object locks are cleared only if clearing the object locks succeeded.
  return st.Run() && m_catalogue->siteObjects.ClearSessionLocks(sessId);
}

bool SettStore::ClearTableLocks(uint32_t table, uint32_t sessId, size_t &cleared) {
  // Session 0 clears every session's locks on the table; cleared counts the deleted rows.
  SqliteStatement st(m_db, "DELETE FROM locks WHERE tbl = ?1 AND (?2 = 0 OR sess = ?2)");
  st.Bind(1, table).Bind(2, sessId);
  if (!st.Run()) return false;
  cleared = size_t(sqlite3_changes(m_db.Get()));
  return true;
}

// Looks for any lock held by a session other than sessId, object locks first and then the
// catalogue's site-object locks; it returns true with out empty when there is none.
bool SettStore::FindForeignLock(uint32_t sessId, std::optional<LockRecord> &out) {
  out.reset();
  SqliteStatement st(m_db, "SELECT sess, owner FROM locks WHERE sess <> ?1 LIMIT 1");
  st.Bind(1, sessId);
  if (st.Step()) {
    out = LockRecord{st.U32(0), st.Text(1)};
    return true;
  }
  return st.Done() && m_catalogue->siteObjects.FindForeignLock(sessId, out);
}

bool SettStore::IsEmpty(bool &empty) {
  // Locks are not counted; site_objects is counted beside the three tables here.
  SqliteStatement st(
      m_db,
      "SELECT EXISTS (SELECT 1 FROM objects) OR EXISTS (SELECT 1 FROM icons)"
      " OR EXISTS (SELECT 1 FROM gen_values) OR EXISTS (SELECT 1 FROM site_objects)");
  if (!st.Step()) return false;
  empty = st.Int(0) == 0;
  return true;
}

// Objects are sorted by table and id and values by table, site and key, so the same content lists
// the same way each time.
bool SettStore::ListAll(std::vector<ObjectRecord> &objects, std::vector<IconRecord> &icons,
                        std::vector<ValueRecord> &values) {
  SqliteStatement st(
      m_db, (std::string("SELECT ") + kObjectColumns + " FROM objects ORDER BY tbl, id").c_str());
  if (!ReadObjects(st, objects) || !ListIcons(icons)) return false;
  values.clear();
  SqliteStatement vs(m_db,
                     "SELECT tbl, site, key, type, num, text FROM gen_values"
                     " ORDER BY tbl, site, key");
  while (vs.Step()) values.push_back(ReadValue(vs));
  return vs.Done();
}

bool SettStore::ClearContent() {
  // One Exec runs the three deletes; locks and site_objects are not touched.
  return m_db.Exec("DELETE FROM objects; DELETE FROM icons; DELETE FROM gen_values;");
}

}  // namespace qzsettd
