/*
 * Reads and writes devices as rows of the objects table with tbl 21. Install adds the four device
 * columns to older stores, builds a partial index on hardware id and configuration, and fills in
 * empty device data. Bind and Read share the column order of kColumns: the common object columns
 * come first and the device columns last. Insert claims an id before writing, Update also applies
 * kPriorityAfterSiteChange, and Find uses the partial index to return the lowest matching id.
 */
#include "store/DeviceStore.h"

#include "store/ObjectQueries.h"
#include "store/SchemaUpgrade.h"

namespace qzsettd {
namespace {

// The SQL in Install and Find writes 21 as a literal so the planner can use the partial index;
// this assertion keeps that literal equal to the constant.
static_assert(kTableDevices == 21, "objects_hwid and Find name table 21");

constexpr const char *kColumns =
    "tbl, id, site, flags, name, data, admin_create, time_create, admin_lastmod, time_lastmod,"
    " parent_id, hwid, config, dev_type, dev_state";

void Bind(SqliteStatement &st, const DeviceRecord &d) {
  BindCommonObjectColumns(st, kTableDevices, d.object);
  // The device values take parameters 12 to 15, after the common object columns, matching their
  // places in kColumns.
  st.Bind(12, d.hwid).Bind(13, d.config).Bind(14, d.type).Bind(15, d.state);
}

DeviceRecord Read(const SqliteStatement &st) {
  DeviceRecord d;
  // Column indexes start at 0, so index 11 is hwid, the twelfth name in kColumns.
  ReadCommonObjectColumns(st, d.object);  // every row read has tbl = kTableDevices
  d.hwid = st.Text(11);
  d.config = st.U32(12);
  d.type = st.U32(13);
  d.state = st.U32(14);
  return d;
}

}  // namespace

bool DeviceStore::Install() {
  // Each step runs only if the one before it succeeded, so the columns exist before the index and
  // the data fill use them.
  return AddColumnIfMissing(m_db, "objects", "hwid", "TEXT NOT NULL DEFAULT ''") &&
         AddColumnIfMissing(m_db, "objects", "config", "INTEGER NOT NULL DEFAULT 0") &&
         AddColumnIfMissing(m_db, "objects", "dev_type", "INTEGER NOT NULL DEFAULT 0") &&
         AddColumnIfMissing(m_db, "objects", "dev_state", "INTEGER NOT NULL DEFAULT 0") &&
         // Of devices only: other tables' writes do not pay for it.
         m_db.Exec(
             "DROP INDEX IF EXISTS objects_device;"
             "CREATE INDEX IF NOT EXISTS objects_hwid ON objects (hwid, config, id)"
             " WHERE tbl = 21") &&
         FillEmptyData();
}

bool DeviceStore::FillEmptyData() {
  // Earlier versions stored devices added by hardware id with no data at all.
  SqliteStatement st(m_db, "UPDATE objects SET data = ?2 WHERE tbl = ?1 AND data = ''");
  // Only device rows whose data is exactly empty are rewritten. The statement matches nothing on
  // later runs, so repeating Install is harmless.
  st.Bind(1, kTableDevices).Bind(2, kNoSettingsXml);
  return st.Run();
}

StoreStatus DeviceStore::Find(const std::string &hwid, uint32_t config, uint32_t &id) {
  // "tbl = 21" as a literal: the index of hardware ids holds table 21 only.
  SqliteStatement st(m_db,
                     "SELECT id FROM objects WHERE tbl = 21 AND hwid = ?1 AND config = ?2"
                     " ORDER BY id LIMIT 1");
  st.Bind(1, hwid).Bind(2, config);
  // A clean end with no row means no such device; an error in the step reports kFailed instead.
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  id = st.U32(0);
  return StoreStatus::kOk;
}

StoreStatus DeviceStore::Get(uint32_t id, DeviceRecord &out) {
  SqliteStatement st(
      m_db,
      (std::string("SELECT ") + kColumns + " FROM objects WHERE tbl = ?1 AND id = ?2").c_str());
  st.Bind(1, kTableDevices).Bind(2, id);
  if (!st.Step()) return st.Done() ? StoreStatus::kNotFound : StoreStatus::kFailed;
  out = Read(st);
  return StoreStatus::kOk;
}

StoreStatus DeviceStore::Insert(DeviceRecord &record) {
  // A status other than kOk from ClaimObjectId returns before any row is written.
  const StoreStatus claimed = ClaimObjectId(m_db, record.object.id);
  if (claimed != StoreStatus::kOk) return claimed;
  record.object.table = kTableDevices;
  SqliteStatement st(m_db, (std::string("INSERT INTO objects (") + kColumns +
                            ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)")
                               .c_str());
  Bind(st, record);
  return st.Run() ? StoreStatus::kOk : StoreStatus::kFailed;
}

StoreStatus DeviceStore::Update(const DeviceRecord &record) {
  SqliteStatement st(m_db, (std::string("UPDATE objects SET site = ?3, flags = ?4, name = ?5,"
                                        " data = ?6, admin_create = ?7, time_create = ?8,"
                                        " admin_lastmod = ?9, time_lastmod = ?10, parent_id = ?11,"
                                        " hwid = ?12, config = ?13, dev_type = ?14,"
                                        " dev_state = ?15, ") +
                            kPriorityAfterSiteChange + " WHERE tbl = ?1 AND id = ?2")
                               .c_str());
  Bind(st, record);
  if (!st.Run()) return StoreStatus::kFailed;
  // sqlite3_changes counts the rows this statement changed, without those the change-log trigger
  // inserts; 0 means no device has the id, giving kNotFound.
  return sqlite3_changes(m_db.Get()) > 0 ? StoreStatus::kOk : StoreStatus::kNotFound;
}

bool DeviceStore::List(bool withUnmanaged, std::vector<DeviceRecord> &out) {
  out.clear();
  SqliteStatement st(m_db, (std::string("SELECT ") + kColumns +
                            " FROM objects WHERE tbl = ?1 AND (?2 <> 0 OR dev_state <> ?3)"
                            " ORDER BY id")
                               .c_str());
  // Binding 1 for ?2 lists every device. Binding 0 keeps only those whose dev_state differs from
  // kDeviceStateUnmanaged.
  st.Bind(1, kTableDevices).Bind(2, withUnmanaged ? 1 : 0).Bind(3, kDeviceStateUnmanaged);
  while (st.Step()) out.push_back(Read(st));
  return st.Done();
}

}  // namespace qzsettd
