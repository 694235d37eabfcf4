// Objects by table and id, administrators, and their locks.
#include "commands/CommandCall.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {
constexpr uint32_t kNoId = 0xFFFFFFFF;
}

// Returns true only on kOk. In every other case the call has already failed, so callers just
// return.
bool CommandProcessor::Call::LoadObject(uint32_t table, uint32_t id, ObjectRecord &out) {
  switch (m_store.GetObject(table, id, out)) {
    case StoreStatus::kOk:
      return true;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound,
           "No object " + std::to_string(id) + " in table " + std::to_string(table) + ".");
      return false;
    default:
      FailStore();
      return false;
  }
}

// Passes if the object has no lock or the lock belongs to this session. A lock held by another
// session fails the call through FailLocked.
bool CommandProcessor::Call::CheckNotLockedByOther(uint32_t table, uint32_t id) {
  LockRecord lock;
  switch (m_store.GetLock(table, id, lock)) {
    case StoreStatus::kNotFound:
      return true;
    case StoreStatus::kOk:
      if (lock.sessId == m_session.sessId) return true;
      FailLocked(lock, table, id);
      return false;
    default:
      FailStore();
      return false;
  }
}

bool CommandProcessor::Call::TakeLock(uint32_t table, uint32_t id) {
  if (!CheckNotLockedByOther(table, id)) return false;
  // Re-taking a lock this session already holds passes the check, and SetLock writes it again.
  if (m_store.SetLock(table, id, LockRecord{m_session.sessId, m_session.user})) return true;
  FailStore();
  return false;
}

// Succeeds without change when there is no lock or another session holds it. Only this session's
// own lock is cleared, and any other status from GetLock is a store failure.
bool CommandProcessor::Call::ReleaseOwnLock(uint32_t table, uint32_t id) {
  LockRecord lock;
  const StoreStatus status = m_store.GetLock(table, id, lock);
  if (status == StoreStatus::kNotFound) return true;
  if (status == StoreStatus::kOk && lock.sessId != m_session.sessId) return true;
  if (status == StoreStatus::kOk && m_store.ClearLock(table, id)) return true;
  FailStore();
  return false;
}

// The order matters: permission, audit fields, parent check, insert, chain link, lock, announce.
// LinkPub needs the id that the insert assigns.
bool CommandProcessor::Call::CreateObject(ObjectRecord &record, bool keepLocked) {
  if (!MayChange(record.siteId)) return false;
  record.adminCreate = record.adminLastMod = m_session.user;
  record.timeCreate = record.timeLastMod = NowSeconds();
  if (record.table == kTablePublished) {
    if (record.parentId != 0) {
      ObjectRecord parent;
      // The parent must exist in the published table. Parent 0 skips the check.
      if (!LoadObject(kTablePublished, record.parentId, parent)) return false;
    }
    // The chain is fixed after the insert, when the new id is known.
  } else {
    // Tables other than the published one never keep the published-only fields.
    record.parentId = record.previous = record.iconId = record.pubType = 0;
  }
  switch (m_store.InsertObject(record)) {
    case StoreStatus::kOk:
      break;
    case StoreStatus::kExists:
      Fail(kErrExists, "Object " + std::to_string(record.id) + " of table " +
                           std::to_string(record.table) + " already exists.");
      return false;
    default:
      FailStore();
      return false;
  }
  // If LinkPub or TakeLock fails, the record is already inserted and no creation is announced.
  if (record.table == kTablePublished && !LinkPub(record)) return false;
  if (keepLocked && !TakeLock(record.table, record.id)) return false;
  Announce(kActionCreated, record);
  return true;
}

bool CommandProcessor::Call::StoreUpdate(ObjectRecord &record, bool unlock) {
  ObjectRecord existing;
  if (!LoadObject(record.table, record.id, existing)) return false;
  // Both the stored site and the requested site must be changeable, so moving an object between
  // sites needs rights on both.
  if (!MayChange(existing.siteId) || !MayChange(record.siteId)) return false;
  if (!CheckNotLockedByOther(record.table, record.id)) return false;
  // The creation audit always comes from the stored record, whatever the caller passed.
  record.adminCreate = existing.adminCreate;
  record.timeCreate = existing.timeCreate;
  record.adminLastMod = m_session.user;
  record.timeLastMod = NowSeconds();
  if (m_store.UpdateObject(record) != StoreStatus::kOk) {
    FailStore();
    return false;
  }
  if (unlock && !ReleaseOwnLock(record.table, record.id)) return false;
  Announce(kActionUpdated, record);
  return true;
}

bool CommandProcessor::Call::RemoveObject(uint32_t table, uint32_t id) {
  ObjectRecord existing;
  if (!LoadObject(table, id, existing)) return false;
  if (!MayChange(existing.siteId) || !CheckNotLockedByOther(table, id)) return false;
  // A published object that still has children is refused. Otherwise it is unlinked from its chain
  // before the row is deleted.
  if (table == kTablePublished) {
    bool hasChildren = false;
    if (!m_store.HasChildren(id, hasChildren)) {
      FailStore();
      return false;
    }
    if (hasChildren) {
      Fail(kErrNotEmpty, "Folder " + std::to_string(id) + " still holds published objects.");
      return false;
    }
    if (!UnlinkPub(existing)) return false;
  }
  // The lock is cleared after the delete, so no lock outlives its object.
  if (m_store.DeleteObject(table, id) != StoreStatus::kOk || !m_store.ClearLock(table, id)) {
    FailStore();
    return false;
  }
  Announce(kActionDeleted, existing);
  return true;
}

void CommandProcessor::Call::GetObj() {
  uint32_t table = 0, id = 0, lock = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  OptU32("Lock", lock);
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  // A non-zero Lock takes the lock only after the object is known to exist.
  if (lock != 0 && !TakeLock(table, id)) return;
  PutObject(Reply(), record, true);
  if (table == kTablePublished) PutPubFields(Reply(), record);
}

void CommandProcessor::Call::GetAdminObj() {
  uint32_t id = 0, lock = 0;
  if (!U32("ID", id)) return;
  OptU32("Lock", lock);
  ObjectRecord record;
  if (!LoadObject(kTableAdmins, id, record)) return;
  if (lock != 0 && !TakeLock(kTableAdmins, id)) return;
  PutObject(Reply(), record, true);
  Reply().SetWString("SID", Wide(record.sid));
}

namespace {
// Audit of a created object as the create replies carry it.
void PutCreated(CPropertySet &reply, const ObjectRecord &record) {
  reply.SetWString("AdminCreate", Wide(record.adminCreate));
  reply.SetUInt32("TimeCreate", record.timeCreate);
  reply.SetWString("AdminLastMod", Wide(record.adminLastMod));
  reply.SetUInt32("TimeLastMod", record.timeLastMod);
  reply.SetUInt32("NewObjID", record.id);
}
}  // namespace

// Unlock defaults to 1, so the new object stays locked only when Unlock is 0. Icons are refused
// because CreateIcon derives them from their bytes.
void CommandProcessor::Call::CreateObj() {
  ObjectRecord record;
  uint32_t unlock = 1, wanted = kNoId;
  if (!U32("Table", record.table)) return;
  if (record.table == kTableIcons) {
    Fail(kErrInvalidRequest, "Icons are created with their own command.");
    return;
  }
  OptU32("Unlock", unlock);
  OptU32("NewObjID", wanted);
  OptU32("SiteID", record.siteId);
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, true, record.data)) return;
  record.id = wanted == kNoId ? 0 : wanted;
  if (!CreateObject(record, unlock == 0)) return;
  PutCreated(Reply(), record);
}

// The name comes from the required "User" field. An admin object is never kept locked after
// creation.
void CommandProcessor::Call::CreateAdminObj() {
  ObjectRecord record;
  uint32_t wanted = kNoId;
  record.table = kTableAdmins;
  if (!NameText("User", true, record.name)) return;
  OptText("SID", record.sid);
  if (!ObjectData(m_request, true, record.data)) return;
  OptU32("NewObjID", wanted);
  record.id = wanted == kNoId ? 0 : wanted;
  if (!CreateObject(record, false)) return;
  PutCreated(Reply(), record);
}

void CommandProcessor::Call::UpdateObj() {
  ObjectRecord record;
  uint32_t unlock = 1;
  if (!U32("Table", record.table) || !U32("ID", record.id)) return;
  ObjectRecord existing;
  if (!LoadObject(record.table, record.id, existing)) return;
  // The update starts from the stored record, so any field the request omits keeps its stored
  // value.
  record = existing;
  OptU32("SiteID", record.siteId);
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, false, record.data)) return;
  OptU32("Unlock", unlock);
  if (!StoreUpdate(record, unlock != 0)) return;
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
}

void CommandProcessor::Call::UpdateAdminObj() {
  ObjectRecord record;
  uint32_t id = 0;
  if (!U32("ID", id)) return;
  if (!LoadObject(kTableAdmins, id, record)) return;
  if (!NameText("User", false, record.name)) return;
  OptText("SID", record.sid);
  if (!ObjectData(m_request, false, record.data)) return;
  // Updating an admin object always releases the caller's own lock.
  if (!StoreUpdate(record, true)) return;
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
}

void CommandProcessor::Call::DeleteObj() {
  uint32_t table = 0, id = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  RemoveObject(table, id);
}

void CommandProcessor::Call::LockObj() {
  uint32_t table = 0, id = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  TakeLock(table, id);
}

void CommandProcessor::Call::UnlockObj() {
  uint32_t table = 0, id = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  // Unlocking a lock held by another session fails here. The call never clears someone else's
  // lock.
  if (!CheckNotLockedByOther(table, id)) return;
  ReleaseOwnLock(table, id);
}

// Sends no reply fields. The answer is the call's success, or the FailLocked failure when another
// session holds the lock.
void CommandProcessor::Call::IsObjLocked() {
  uint32_t table = 0, id = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  CheckNotLockedByOther(table, id);
}

void CommandProcessor::Call::GetLockOwner() {
  uint32_t table = 0, id = 0;
  if (!U32("Table", table) || !U32("ID", id)) return;
  ObjectRecord record;
  if (!LoadObject(table, id, record)) return;
  LockRecord lock;
  const StoreStatus status = m_store.GetLock(table, id, lock);
  if (status == StoreStatus::kFailed) {
    FailStore();
    return;
  }
  // Any status other than kFailed or kOk also reads as unlocked: an empty owner and session 0.
  const bool locked = status == StoreStatus::kOk;
  Reply().SetWString("LockOwner", Wide(locked ? lock.owner : std::string()));
  Reply().SetUInt32("LockSessID", locked ? lock.sessId : 0);
}

namespace {
// Writes the id list and a "Data" set holding each record keyed by CacheEntryName. The optional
// extra hook adds table-specific fields to each entry.
void PutEnumeration(CPropertySet &reply, const std::vector<ObjectRecord> &records,
                    void (*extra)(CPropertySet &, const ObjectRecord &)) {
  std::vector<uint32_t> ids;
  CPropertySetPtr cache = CPropertySet::Create();
  for (const ObjectRecord &r : records) {
    ids.push_back(r.id);
    CPropertySetPtr entry = CPropertySet::Create();
    PutObject(*entry, r, true);
    if (extra) extra(*entry, r);
    cache->SetPropertySet(CacheEntryName(r.id).c_str(), entry);
  }
  PutIdList(reply, ids);
  reply.SetPropertySet("Data", cache);
}
}  // namespace

void CommandProcessor::Call::EnumObjs() {
  uint32_t table = 0, site = 0;
  if (!U32("Table", table)) return;
  // Without SiteID, site 0 is passed to ListObjects.
  OptU32("SiteID", site);
  std::vector<ObjectRecord> records;
  if (!m_store.ListObjects(table, site, records)) {
    FailStore();
    return;
  }
  PutEnumeration(Reply(), records, table == kTablePublished ? &PutPubFields : nullptr);
}

void CommandProcessor::Call::EnumAdminObjs() {
  std::vector<ObjectRecord> records;
  if (!m_store.ListObjects(kTableAdmins, 0, records)) {
    FailStore();
    return;
  }
  // A lambda without captures converts to the plain function pointer that PutEnumeration expects.
  PutEnumeration(Reply(), records, [](CPropertySet &entry, const ObjectRecord &r) {
    entry.SetWString("SID", Wide(r.sid));
  });
}

void CommandProcessor::Call::EnumPubObjs() {
  uint32_t parent = 0;
  if (!U32("ParentID", parent)) return;
  std::vector<ObjectRecord> records;
  // The entries keep the order that OrderedChildren returns. When it returns false, the call ends
  // without a reply.
  if (!OrderedChildren(parent, records)) return;
  PutEnumeration(Reply(), records, &PutPubFields);
}

}  // namespace qzsettd
