// The object, icon, lock, table-data, single-value and transfer commands:
// each is one RunCommand exchange with its own keys.

#include "client/SettingsSession.h"
#include "model/Exchange.h"

namespace qz::client {

using PropertySets::CPropertySet;

namespace {

using model::ModeRead;
using model::ModeWriteAll;

// With this id CreateCommon sends no NewObjID key.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// Request for the id-and-table commands: get, delete, lock, unlock, lock query and lock owner.
CPropertySetPtr IdTableRequest(uint32_t id, uint32_t table) {
  CPropertySetPtr r = CPropertySet::Create();
  r->SetUInt32("ID", id);
  r->SetUInt32("Table", table);
  return r;
}

// Reads a u32 reply value into out when present; absent leaves out.
void ReadUInt32(const CPropertySetPtr &reply, const char *key, uint32_t &out) {
  if (reply) reply->GetUInt32(key, out);
}

}  // namespace

// ---- cache -------------------------------------------------------------------

CPropertySetPtr SettingsSession::TakeFromCacheLocked(uint32_t id) {
  // The caller holds m_cacheLock. No cache gives an empty pointer, and a taken entry leaves the
  // cache, so a second read of the same id goes to the server.
  if (!m_objectCache) return {};
  const std::string name = CacheEntryName(id);
  CPropertySetPtr entry;
  m_objectCache->TakePropertySet(name.c_str(), entry);
  return entry;
}

// Example: after an enumeration of table 3, an unlocked GetObj(3, 10) takes entry 10 from the
// cache; the same call again sends GETOBJ. The lock is released before RunCommand, so a server
// request never holds the cache.
template <class MakeRequest>
bool SettingsSession::GetThroughCache(MakeRequest makeRequest, uint16_t command, bool cacheAllowed,
                                      uint32_t table, uint32_t id, CPropertySetPtr &reply) {
  {
    std::lock_guard<std::mutex> guard(m_cacheLock);
    if (cacheAllowed && table == m_cachedTable) reply = TakeFromCacheLocked(id);
  }
  // An entry is served once; an empty one counts as none.
  if (!PropertySets::IsEmpty(reply)) return true;
  // makeRequest is called only here, so no request is built on a cache hit.
  return RunCommand(makeRequest(), command, reply);
}

void SettingsSession::DropFromCache(uint32_t table, uint32_t id) {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  // Only the cached table has entries; for any other table there is nothing to drop.
  if (table == m_cachedTable && m_objectCache) m_objectCache->Remove(CacheEntryName(id).c_str());
}

CPropertySetPtr SettingsSession::TakeCachedObject(uint32_t cachedTable, uint32_t id) {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  // A taking read from outside, checked against the cached table under the lock.
  return m_cachedTable == cachedTable ? TakeFromCacheLocked(id) : CPropertySetPtr();
}

void SettingsSession::StoreEnumeration(const CPropertySetPtr &reply, uint32_t cachedTable) {
  std::lock_guard<std::mutex> lock(m_cacheLock);
  // Replaces the cache from a reply obtained elsewhere, under the same lock that Enumerate takes.
  ReplaceCacheLocked(reply, cachedTable);
}

// A reply without "Data" empties the cache: what an earlier enumeration left
// there may be another table's objects under the same ids.
void SettingsSession::ReplaceCacheLocked(const CPropertySetPtr &reply, uint32_t cachedTable) {
  CPropertySetPtr data;
  if (reply) reply->GetPropertySet("Data", data);
  // The whole "Data" set becomes the cache; entries are found by CacheEntryName(id).
  m_objectCache = std::move(data);
  m_cachedTable = cachedTable;
}

// ids is cleared and the cache replaced only after a successful command, so a failed enumeration
// leaves both as they were; both happen under one lock, so no cached read runs between them.
bool SettingsSession::Enumerate(const CPropertySetPtr &request, uint16_t command,
                                uint32_t cachedTable, IdList &ids) {
  CPropertySetPtr reply;
  if (!RunCommand(request, command, reply)) return false;
  std::lock_guard<std::mutex> lock(m_cacheLock);
  ids.clear();
  model::ExchangeItemList(reply, ModeRead, "ID", ids);
  ReplaceCacheLocked(reply, cachedTable);
  return true;
}

// ---- reads -------------------------------------------------------------------

bool SettingsSession::GetObj(uint32_t table, uint32_t id, uint32_t lock, uint32_t extraInfo,
                             CSettObj &obj) {
  // Built only when the cache cannot answer.
  auto request = [&] {
    CPropertySetPtr r = IdTableRequest(id, table);
    r->SetUInt32("Lock", lock);
    r->SetUInt32("ObjExtraInfo", extraInfo);
    return r;
  };
  CPropertySetPtr reply;
  // lock == 0 is the only case the cache may answer; any other lock value sends GETOBJ.
  if (!GetThroughCache(request, REMOTESETT_CMD_GETOBJ, lock == 0, table, id, reply)) return false;
  obj.ExchangeObject(reply, ModeRead, extraInfo != 0);
  return true;
}

bool SettingsSession::GetPubObj(uint32_t id, uint32_t lock, uint32_t doNotGetData,
                                uint32_t extraInfo, CSettObj &obj, uint32_t &parentId,
                                uint32_t &previous, uint32_t &iconId) {
  auto request = [&] {
    CPropertySetPtr r = CPropertySet::Create();
    r->SetUInt32("ID", id);
    r->SetUInt32("Lock", lock);
    r->SetUInt32("DoNotGetData", doNotGetData);
    r->SetUInt32("ObjExtraInfo", extraInfo);
    return r;
  };
  CPropertySetPtr reply;
  // Published objects come from the cache only after EnumPubObjs, which stores under
  // kTablePublished.
  if (!GetThroughCache(request, REMOTESETT_CMD_GETPUBOBJ, lock == 0, kTablePublished, id, reply))
    return false;
  // Absent keys leave the caller's values; Sett_GetPubObj starts them at 0.
  ReadUInt32(reply, "ParentID", parentId);
  ReadUInt32(reply, "Previous", previous);
  // ExchangeObject has read "Data" already: reading it again for
  // do-not-get-data 0 would copy the same text twice.
  obj.ExchangeObject(reply, ModeRead, extraInfo != 0);
  ReadUInt32(reply, "IconID", iconId);
  return true;
}

bool SettingsSession::GetAdminObj(uint32_t id, uint32_t lock, uint32_t extraInfo,
                                  std::u16string &sid, CSettObj &obj) {
  auto request = [&] {
    CPropertySetPtr r = CPropertySet::Create();
    r->SetUInt32("ID", id);
    r->SetUInt32("Lock", lock);
    r->SetUInt32("ObjExtraInfo", extraInfo);
    return r;
  };
  // An administrator in the cache is served whatever the lock argument.
  CPropertySetPtr reply;
  if (!GetThroughCache(request, REMOTESETT_CMD_GETADMINOBJ, true, kTableAdmins, id, reply))
    return false;
  // For administrators the extra fields are always read, whatever extraInfo says.
  obj.ExchangeObject(reply, ModeRead, true);
  // The SID is read beside the object, from the reply or the cache entry.
  PropertySets::GetText(reply, "SID", sid);
  return true;
}

// ---- creates and updates -------------------------------------------------------

bool SettingsSession::CreateCommon(const CPropertySetPtr &request, uint16_t command, uint32_t &id,
                                   CSettObj &obj) {
  // Example: id 5 sends NewObjID 5; kNoId sends no NewObjID key.
  if (id != kNoId) request->SetUInt32("NewObjID", id);
  CPropertySetPtr reply;
  if (!RunCommand(request, command, reply)) return false;
  // The creation audit is read from the reply before CreatedIsLastModified runs on obj.
  obj.ExchangeAuditCreate(reply, ModeRead);
  obj.CreatedIsLastModified();
  // id keeps the value that was sent when the reply carries no NewObjID.
  ReadUInt32(reply, "NewObjID", id);
  return true;
}

bool SettingsSession::CreateObj(uint32_t table, uint32_t unlock, uint32_t &id, CSettObj &obj) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("Table", table);
  request->SetUInt32("Unlock", unlock);
  obj.ExchangeObject(request, ModeWriteAll, false);
  return CreateCommon(request, REMOTESETT_CMD_CREATEOBJ, id, obj);
}

bool SettingsSession::CreatePubObj(uint32_t parentId, uint32_t pubType, uint32_t previous,
                                   uint32_t iconId, uint32_t &id, CSettObj &obj) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("ParentID", parentId);
  request->SetUInt32("PubType", pubType);
  request->SetUInt32("Previous", previous);
  request->SetUInt32("IconID", iconId);
  obj.ExchangeObject(request, ModeWriteAll, false);
  return CreateCommon(request, REMOTESETT_CMD_CREATEPUBOBJ, id, obj);
}

// Administrators are sent as plain User, SID and Data keys rather than through ExchangeObject.
bool SettingsSession::CreateAdminObj(const std::u16string &sid, CSettObj &obj, uint32_t &id) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetWString("User", obj.Name);
  request->SetWString("SID", sid);
  request->SetWString("Data", obj.Data);
  return CreateCommon(request, REMOTESETT_CMD_CREATEADMINOBJ, id, obj);
}

bool SettingsSession::UpdateObj(uint32_t table, uint32_t id, CSettObj &obj, uint32_t sendUnlock,
                                uint32_t previousSite) {
  CPropertySetPtr request = IdTableRequest(id, table);
  obj.ExchangeObject(request, ModeWriteAll, true);
  // Unlock goes out only as 0, so a non-zero sendUnlock leaves the key out; PrvSiteID goes out
  // only when non-zero.
  if (sendUnlock == 0) request->SetUInt32("Unlock", 0);
  if (previousSite != 0) request->SetUInt32("PrvSiteID", previousSite);
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_UPDATEOBJ, reply)) return false;
  obj.ExchangeAuditModify(reply, ModeRead);
  // Dropped only after success, so the next unlocked read fetches the updated object instead of
  // the copy left by an enumeration.
  DropFromCache(table, id);
  return true;
}

bool SettingsSession::UpdateAdminObj(uint32_t id, const std::u16string &sid, CSettObj &obj) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("ID", id);
  request->SetWString("User", obj.Name);
  request->SetWString("SID", sid);
  request->SetWString("Data", obj.Data);
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_UPDATEADMINOBJ, reply)) return false;
  obj.ExchangeAuditModify(reply, ModeRead);
  // Same as for objects: the next read of this administrator asks the server.
  DropFromCache(kTableAdmins, id);
  return true;
}

// ---- delete and locks ------------------------------------------------------------

bool SettingsSession::DeleteObj(uint32_t table, uint32_t id) {
  CPropertySetPtr reply;
  return RunCommand(IdTableRequest(id, table), REMOTESETT_CMD_DELETEOBJ, reply);
}

bool SettingsSession::LockObj(uint32_t table, uint32_t id) {
  CPropertySetPtr reply;
  return RunCommand(IdTableRequest(id, table), REMOTESETT_CMD_LOCKOBJ, reply);
}

bool SettingsSession::UnlockObj(uint32_t table, uint32_t id) {
  CPropertySetPtr reply;
  return RunCommand(IdTableRequest(id, table), REMOTESETT_CMD_UNLOCKOBJ, reply);
}

bool SettingsSession::IsObjLocked(uint32_t table, uint32_t id, int32_t &locked) {
  locked = 0;
  CPropertySetPtr reply;
  // Success means not locked and a kErrLocked refusal means locked; any other failure gives false
  // with locked still 0.
  if (RunCommand(IdTableRequest(id, table), REMOTESETT_CMD_ISOBJLOCKED, reply)) return true;
  if (m_errorCode == kErrLocked) {
    locked = 1;
    return true;
  }
  return false;
}

bool SettingsSession::GetLockOwner(uint32_t table, uint32_t id, std::u16string &owner) {
  CPropertySetPtr reply;
  if (!RunCommand(IdTableRequest(id, table), REMOTESETT_CMD_GETLOCKOWNER, reply)) return false;
  PropertySets::GetText(reply, "LockOwner", owner);
  return true;
}

// ---- enumerations ---------------------------------------------------------------

bool SettingsSession::EnumObjs(uint32_t table, uint32_t site, IdList &ids) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("Table", table);
  // The table number also becomes the cache key for later unlocked GetObj calls.
  request->SetUInt32("SiteID", site);
  return Enumerate(request, REMOTESETT_CMD_ENUMOBJS, table, ids);
}

bool SettingsSession::EnumPubObjs(uint32_t parentId, IdList &ids) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("ParentID", parentId);
  return Enumerate(request, REMOTESETT_CMD_ENUMPUBOBJS, kTablePublished, ids);
}

bool SettingsSession::EnumAdminObjs(IdList &ids) {
  return Enumerate(CPropertySet::Create(), REMOTESETT_CMD_ENUMADMINOBJS, kTableAdmins, ids);
}

bool SettingsSession::EnumIcons(IdList &ids) {
  return Enumerate(CPropertySet::Create(), REMOTESETT_CMD_ENUMICONS, kTableIcons, ids);
}

// ---- icons ----------------------------------------------------------------------

bool SettingsSession::GetIcon(IconRecord &icon) {
  auto request = [&] {
    CPropertySetPtr r = CPropertySet::Create();
    r->SetUInt32("ID", icon.id);
    return r;
  };
  CPropertySetPtr reply;
  // An icon is served from the cache whenever EnumIcons last filled it, once per id.
  if (!GetThroughCache(request, REMOTESETT_CMD_GETICON, true, kTableIcons, icon.id, reply))
    return false;
  PropertySets::GetText(reply, "MD5", icon.md5);
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  // bytes is assigned only when the reply has binary Data; otherwise the record keeps what it
  // held.
  if (reply->GetBinary("Data", bytes, length)) icon.bytes.assign(bytes, bytes + length);
  return true;
}

bool SettingsSession::CreateIcon(const void *bytes, int32_t length, uint32_t &id) {
  // A null buffer is success without a request: id is untouched, and Sett_CreateIcon then leaves
  // *id as it was.
  if (!bytes) return true;
  // Checked before the cast to uint32_t, which would turn -1 into 4294967295.
  if (length < 0) {
    SetLocalError(kErrInvalidArgument, u"Invalid argument: length is negative.");
    return false;
  }
  CPropertySetPtr request = CPropertySet::Create();
  request->SetBinary("Data", bytes, static_cast<uint32_t>(length));
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_CREATEICON, reply)) return false;
  // id keeps its value when the reply has no NewObjID.
  ReadUInt32(reply, "NewObjID", id);
  return true;
}

bool SettingsSession::DeleteIcon(uint32_t id) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("ID", id);
  CPropertySetPtr reply;
  return RunCommand(request, REMOTESETT_CMD_DELETEICON, reply);
}

bool SettingsSession::IsIconAlreadyThere(const std::u16string &md5, uint32_t &id) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetWString("MD5", md5);
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_FINDICON, reply)) return false;
  // The found id comes back under IconID; when it is absent, id stays as passed.
  ReadUInt32(reply, "IconID", id);
  return true;
}

// ---- table data, values, transfer --------------------------------------------------

bool SettingsSession::GetTableData(uint32_t table, uint32_t site, CPropertySetPtr &data) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("Table", table);
  request->SetUInt32("SiteID", site);
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_GETTABLEDATA, reply)) return false;
  // Only the reply's Data subset goes back to the caller, not the whole reply.
  reply->GetPropertySet("Data", data);
  return true;
}

bool SettingsSession::GetGenValue(uint32_t table, const char *key, uint32_t fallback,
                                  uint32_t &value) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetUInt32("Table", table);
  request->SetString("Key", key ? key : "");
  CPropertySetPtr reply;
  if (!RunCommand(request, REMOTESETT_CMD_GETGENVALUE, reply)) {
    // On failure value becomes fallback, so the caller always has a defined value.
    value = fallback;
    return false;
  }
  ReadUInt32(reply, "Data", value);
  return true;
}

bool SettingsSession::Export(const std::u16string &path) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetWString("Path", path);
  CPropertySetPtr reply;
  // Export and import wait kTransferTimeoutMs for their reply, unlike the other commands, which
  // call RunCommand without a timeout argument.
  return RunCommand(request, REMOTESETT_CMD_EXPORT, reply, kTransferTimeoutMs);
}

bool SettingsSession::Import(const std::u16string &path) {
  CPropertySetPtr request = CPropertySet::Create();
  request->SetWString("Path", path);
  CPropertySetPtr reply;
  return RunCommand(request, REMOTESETT_CMD_IMPORT, reply, kTransferTimeoutMs);
}

}  // namespace qz::client
