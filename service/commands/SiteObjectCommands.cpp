// Objects kept per site (table 43, 146 to 161): the same id can hold an
// object in each site. Locks behave as the object locks: held by one
// session, refused to the others with error 6, released at logoff.
#include "commands/CommandCall.h"
#include "store/CatalogueStore.h"

namespace qzsettd {

namespace {
// Default for NewObjID when none is sent. A request that sends this exact value is treated as
// sending none, and either way the record goes to Insert with id 0.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Label used in messages: id 7 in site 3 gives "Object 7 of site 3".
std::string SiteObjectName(uint32_t id, uint32_t siteId) {
  return "Object " + std::to_string(id) + " of site " + std::to_string(siteId);
}
}  // namespace

// Reads the object of the id and site pair into out. A miss fails the call with kErrNotFound,
// naming the id, the site and the table. Any other non-OK status fails through FailStore, so
// callers only need to return on false.
bool CommandProcessor::Call::LoadSiteObject(uint32_t id, uint32_t siteId, ObjectRecord &out) {
  switch (m_store.Catalogue().siteObjects.Get(id, siteId, out)) {
    case StoreStatus::kOk:
      return true;
    case StoreStatus::kNotFound:
      Fail(kErrNotFound, "No object " + std::to_string(id) + " in site " + std::to_string(siteId) +
                             " of table " + std::to_string(kTableSiteObjects) + ".");
      return false;
    default:
      FailStore();
      return false;
  }
}

// Returns true when the pair has no lock or when the lock belongs to this session. A lock held by
// another session fails the call with kErrLocked and attaches that session's id as LockSessID. The
// object itself is not looked up, so a pair with no lock record counts as free.
bool CommandProcessor::Call::CheckSiteObjectNotLockedByOther(uint32_t id, uint32_t siteId) {
  LockRecord lock;
  switch (m_store.Catalogue().siteObjects.GetLock(id, siteId, lock)) {
    case StoreStatus::kNotFound:
      return true;
    case StoreStatus::kOk:
      // The session's own lock passes, so the same session may lock, update or unlock repeatedly.
      if (lock.sessId == m_session.sessId) return true;
      Fail(kErrLocked, SiteObjectName(id, siteId) + " is locked by " + lock.owner + " (session " +
                           std::to_string(lock.sessId) + ").");
      AnnotateError("LockSessID", lock.sessId);
      return false;
    default:
      FailStore();
      return false;
  }
}

// Table is optional. When present, a value that is not a number fails through U32, and any number
// other than kTableSiteObjects fails with kErrInvalidRequest.
bool CommandProcessor::Call::SiteTable() {
  if (!m_request->Find("Table")) return true;
  uint32_t table = 0;
  if (!U32("Table", table)) return false;
  if (table == kTableSiteObjects) return true;
  Fail(kErrInvalidRequest, "Objects per site are kept in table " +
                               std::to_string(kTableSiteObjects) + ", not " +
                               std::to_string(table) + ".");
  return false;
}

void CommandProcessor::Call::GetSiteObj() {
  uint32_t id = 0, site = 0, lock = 0;
  if (!SiteTable() || !U32("ID", id) || !U32("SiteID", site)) return;
  // Lock defaults to 0, so a plain get takes no lock.
  OptU32("Lock", lock);
  ObjectRecord record;
  if (!LoadSiteObject(id, site, record)) return;
  // The object is loaded before the lock step, so a missing object fails with not-found and no
  // lock is written. The reply carries the record as read before locking.
  if (lock != 0) {
    if (!CheckSiteObjectNotLockedByOther(id, site)) return;
    if (!m_store.Catalogue().siteObjects.SetLock(id, site,
                                                 LockRecord{m_session.sessId, m_session.user}))
      return FailStore();
  }
  PutObject(Reply(), record, true);
}

void CommandProcessor::Call::CreateSiteObj() {
  ObjectRecord record;
  record.table = kTableSiteObjects;
  // Unlock defaults to 1, so the new object stays unlocked unless the request sends Unlock 0.
  uint32_t unlock = 1, wanted = kNoId;
  if (!SiteTable() || !U32("SiteID", record.siteId)) return;
  OptU32("Unlock", unlock);
  OptU32("NewObjID", wanted);
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, true, record.data)) return;
  record.id = wanted == kNoId ? 0 : wanted;
  // The permission check runs only after every field has been parsed, so a malformed request fails
  // with its parse error even when the site may not be changed.
  if (!MayChange(record.siteId)) return;
  // Creator and last modifier start as the same user, and both times start at the same second.
  record.adminCreate = record.adminLastMod = m_session.user;
  record.timeCreate = record.timeLastMod = NowSeconds();
  SiteObjectStore &store = m_store.Catalogue().siteObjects;
  switch (store.Insert(record)) {
    case StoreStatus::kOk:
      break;
    // An object already at this id and site is left as it is, and the call fails with kErrExists.
    case StoreStatus::kExists:
      Fail(kErrExists, SiteObjectName(record.id, record.siteId) + " already exists.");
      return;
    default:
      FailStore();
      return;
  }
  // With Unlock 0, the lock is set only after Insert has succeeded, so the new object is held by
  // this session from the start.
  if (unlock == 0 &&
      !store.SetLock(record.id, record.siteId, LockRecord{m_session.sessId, m_session.user}))
    return FailStore();
  Announce(kActionCreated, record);
  Reply().SetWString("AdminCreate", Wide(record.adminCreate));
  Reply().SetUInt32("TimeCreate", record.timeCreate);
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
  // NewObjID reports record.id as it stands after Insert.
  Reply().SetUInt32("NewObjID", record.id);
}

void CommandProcessor::Call::UpdateSiteObj() {
  uint32_t id = 0, site = 0, unlock = 1;
  if (!SiteTable() || !U32("ID", id) || !U32("SiteID", site)) return;
  ObjectRecord record;
  // Loading, the permission check and the lock check all run before any field is read. A missing,
  // forbidden or foreign-locked object therefore fails whatever the request carries.
  if (!LoadSiteObject(id, site, record) || !MayChange(site) ||
      !CheckSiteObjectNotLockedByOther(id, site))
    return;
  // Flags, name and data that the request leaves out keep their loaded values.
  OptU32("Flags", record.flags);
  if (!NameText("Name", false, record.name) || !ObjectData(m_request, false, record.data)) return;
  OptU32("Unlock", unlock);
  record.adminLastMod = m_session.user;
  record.timeLastMod = NowSeconds();
  SiteObjectStore &store = m_store.Catalogue().siteObjects;
  // The record is written before the lock is cleared. Short-circuiting means ClearLock runs only
  // after a successful Update, and only when Unlock is not 0.
  if (store.Update(record) != StoreStatus::kOk || (unlock != 0 && !store.ClearLock(id, site)))
    return FailStore();
  Announce(kActionUpdated, record);
  Reply().SetWString("AdminLastMod", Wide(record.adminLastMod));
  Reply().SetUInt32("TimeLastMod", record.timeLastMod);
}

// A missing object is an answer here (Found 0), not an error. Only kFailed fails the call, and
// Table is not checked.
void CommandProcessor::Call::SiteObjExists() {
  uint32_t id = 0, site = 0;
  if (!U32("ID", id) || !U32("SiteID", site)) return;
  ObjectRecord record;
  const StoreStatus status = m_store.Catalogue().siteObjects.Get(id, site, record);
  if (status == StoreStatus::kFailed) return FailStore();
  Reply().SetUInt32("Found", status == StoreStatus::kOk ? 1 : 0);
}

// When this session already holds the lock, the lock is simply written again.
void CommandProcessor::Call::LockSiteObj() {
  uint32_t id = 0, site = 0;
  if (!U32("ID", id) || !U32("SiteID", site)) return;
  ObjectRecord record;
  if (!LoadSiteObject(id, site, record) || !CheckSiteObjectNotLockedByOther(id, site)) return;
  if (!m_store.Catalogue().siteObjects.SetLock(id, site,
                                               LockRecord{m_session.sessId, m_session.user}))
    FailStore();
}

// The object is not loaded. Unlocking a pair that has no object, or no lock, succeeds as long as
// no other session holds a lock there.
void CommandProcessor::Call::UnlockSiteObj() {
  uint32_t id = 0, site = 0;
  if (!U32("ID", id) || !U32("SiteID", site)) return;
  if (!CheckSiteObjectNotLockedByOther(id, site)) return;
  if (!m_store.Catalogue().siteObjects.ClearLock(id, site)) FailStore();
}

// The object must exist. When it is unlocked, the reply holds an empty owner and session 0.
void CommandProcessor::Call::GetSiteObjLockOwner() {
  uint32_t id = 0, site = 0;
  if (!U32("ID", id) || !U32("SiteID", site)) return;
  ObjectRecord record;
  if (!LoadSiteObject(id, site, record)) return;
  LockRecord lock;
  const StoreStatus status = m_store.Catalogue().siteObjects.GetLock(id, site, lock);
  if (status == StoreStatus::kFailed) return FailStore();
  const bool locked = status == StoreStatus::kOk;
  Reply().SetWString("LockOwner", Wide(locked ? lock.owner : std::string()));
  Reply().SetUInt32("LockSessID", locked ? lock.sessId : 0);
}

// Answers only through the call's error state and puts nothing in the reply. Success means the
// pair is free or held by this session; kErrLocked with LockSessID means another session holds it.
void CommandProcessor::Call::IsSiteObjLocked() {
  uint32_t id = 0, site = 0;
  if (!U32("ID", id) || !U32("SiteID", site)) return;
  ObjectRecord record;
  if (!LoadSiteObject(id, site, record)) return;
  CheckSiteObjectNotLockedByOther(id, site);
}

}  // namespace qzsettd
