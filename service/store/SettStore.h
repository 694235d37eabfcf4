// The service's store on SQLite: objects by table and id (with the
// published-object tree fields and administrators' SIDs), icons keyed by
// their MD5, single values by table, site and key, and the locks that
// logged-on sessions hold. Texts are UTF-8.
//
// One SettStore is one connection: the writing one, which also brings the
// file's layout up to date, or one of the readers beside it (WAL lets them
// read the last commit while a write is under way).
//
// Not thread-safe: one thread at a time uses a connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qzsett/Tables.h"
#include "store/SqliteDb.h"

namespace qzsettd {

// The store's tables are the public list's (qzsett/Tables.h).
using qzsett::kTableAdmins;
using qzsett::kTableBackupAgents;
using qzsett::kTableDevices;
using qzsett::kTableIcons;
using qzsett::kTablePersistentGuests;
using qzsett::kTablePublished;
using qzsett::kTableSiteObjects;
using qzsett::kTableSites;
using qzsett::kTableVdiHosts;
using qzsett::kTableVdiPools;

enum class StoreStatus { kOk, kNotFound, kExists, kFailed };

struct ObjectRecord {
  uint32_t table = 0;
  uint32_t id = 0;
  uint32_t siteId = 0;
  uint32_t flags = 0;
  std::string name;
  std::string data;
  std::string adminCreate;
  std::string adminLastMod;
  uint32_t timeCreate = 0;
  uint32_t timeLastMod = 0;
  // Published objects (table 17).
  uint32_t parentId = 0;
  uint32_t previous = 0;  // sibling before this one; 0 for the first
  uint32_t iconId = 0;
  uint32_t pubType = 0;
  // Administrators (table 33).
  std::string sid;
};

// The eleven columns every object row starts with (tbl to parent_id), shared
// by the kinds of object that add their own after them: parameters ?1-?11,
// results 0-10. The table is bound as given, not taken from r.
void BindCommonObjectColumns(SqliteStatement &st, uint32_t table, const ObjectRecord &r);
void ReadCommonObjectColumns(const SqliteStatement &st, ObjectRecord &r);
// The id of a new object in any table: id 0 takes a new one from the
// store's one id space; a wanted id must be free in every table (kExists).
StoreStatus ClaimObjectId(SqliteDb &db, uint32_t &id);

struct IconRecord {
  uint32_t id = 0;
  std::string md5;    // lower-case hex
  std::string bytes;  // the icon file
};

enum class ValueType : int { kNumber = 1, kText = 2, kSetXml = 3 };

struct ValueRecord {
  uint32_t table = 0;
  uint32_t siteId = 0;
  std::string key;
  ValueType type = ValueType::kNumber;
  uint32_t number = 0;
  std::string text;  // the text, or the set's XML
};

struct LockRecord {
  uint32_t sessId = 0;
  std::string owner;
};

class CatalogueStore;

class SettStore {
 public:
  SettStore();
  ~SettStore();

  // kService: the service that owns the store; locks left in the file by an
  // earlier run are dropped, since their sessions are gone. kTool: a tool
  // beside a service that may be running (qzsettd add-account); locks stay.
  enum class OpenAs { kService, kTool };
  // An empty path keeps the store in memory. `why` names the file and what
  // went wrong.
  bool Open(const std::string &path, std::string *why = nullptr, OpenAs as = OpenAs::kService);
  // A connection for reading only, to the file of a store that is open.
  bool OpenReader(const std::string &path, std::string *why = nullptr);
  // Empty for a store in memory, which has no readers of its own.
  const std::string &Path() const { return m_path; }
  SqliteDb &Db() { return m_db; }
  // Change log, messages, sessions, objects per site, devices (CatalogueStore.h).
  CatalogueStore &Catalogue() { return *m_catalogue; }

  StoreStatus GetObject(uint32_t table, uint32_t id, ObjectRecord &out);
  // record.id 0 takes a new id (IdSequence.h).
  StoreStatus InsertObject(ObjectRecord &record);
  // An object as an import carries it: its id is kept even when another
  // table holds it too (exports of stores that numbered each table alone).
  StoreStatus InsertImportedObject(const ObjectRecord &record);
  StoreStatus UpdateObject(const ObjectRecord &record);
  StoreStatus DeleteObject(uint32_t table, uint32_t id);
  // Site 0 lists every site.
  bool ListObjects(uint32_t table, uint32_t siteId, std::vector<ObjectRecord> &out);
  bool ListChildren(uint32_t parentId, std::vector<ObjectRecord> &out);
  // The sibling that follows `previous` under `parent`, 0 when none.
  bool FindSuccessor(uint32_t parentId, uint32_t previous, uint32_t excludeId, uint32_t &id);
  bool SetPrevious(uint32_t id, uint32_t previous);
  bool HasChildren(uint32_t parentId, bool &has);

  StoreStatus GetIcon(uint32_t id, IconRecord &out);
  StoreStatus FindIcon(const std::string &md5, uint32_t &id);
  StoreStatus InsertIcon(IconRecord &record);
  StoreStatus DeleteIcon(uint32_t id);
  bool ListIcons(std::vector<IconRecord> &out);

  StoreStatus GetValue(uint32_t table, uint32_t siteId, const std::string &key, ValueRecord &out);
  bool PutValue(const ValueRecord &record);
  bool DeleteValue(uint32_t table, uint32_t siteId, const std::string &key);
  bool ListValues(uint32_t table, uint32_t siteId, std::vector<ValueRecord> &out);

  StoreStatus GetLock(uint32_t table, uint32_t id, LockRecord &out);
  bool SetLock(uint32_t table, uint32_t id, const LockRecord &lock);
  bool ClearLock(uint32_t table, uint32_t id);
  // Also the session's locks of objects per site.
  bool ClearSessionLocks(uint32_t sessId);
  // The locks on a table's objects held by one session (sessId 0: by any).
  bool ClearTableLocks(uint32_t table, uint32_t sessId, size_t &cleared);
  // A lock held by any session but this one, if there is one (objects per site included).
  bool FindForeignLock(uint32_t sessId, std::optional<LockRecord> &out);

  bool IsEmpty(bool &empty);
  bool ListAll(std::vector<ObjectRecord> &objects, std::vector<IconRecord> &icons,
               std::vector<ValueRecord> &values);
  // Empties objects, icons and values (not locks); the caller holds a transaction.
  bool ClearContent();

 private:
  std::string m_path;
  SqliteDb m_db;
  std::unique_ptr<CatalogueStore> m_catalogue;
};

}  // namespace qzsettd
