/*
 * Sends the commands for site-kept objects, each addressed by id and site, through the session's
 * Run exchange. GetSiteObj may take a cached reply instead of asking the service, and
 * UpdateSiteObj drops the cached entry after a successful update, so both use the session's object
 * cache for this table. Create and update write the whole object into the request and read the
 * audit back into it. The lock commands share one request builder.
 */
#include "client/catalogue/SiteObjectCommands.h"

#include "client/catalogue/CommandExchange.h"

namespace qz::client::catalogue {

namespace {

// All-ones id, refused by CreateSiteObj before anything is sent.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

Request IdSite(uint32_t id, uint32_t siteId) {
  Request request;
  request.U32("ID", id).U32("SiteID", siteId);
  return request;
}

}  // namespace

bool SiteObjectCommands::GetSiteObj(uint32_t id, uint32_t siteId, uint32_t lock,
                                    uint32_t extraInfo, CSettObj &obj) {
  Request request;
  request.U32("ID", id)
      .U32("SiteID", siteId)
      .U32("Lock", lock)
      .U32("Table", kTableSiteObjects)
      .U32("ObjExtraInfo", extraInfo);
  CPropertySetPtr reply;
  // Only an unlocked read may use the cache. The entry is taken, so it serves one read, and an
  // empty result falls through to the service.
  if (lock == 0) reply = m_session.TakeCachedObject(kTableSiteObjects, id);
  if (PropertySets::IsEmpty(reply) && !Run(m_session, request, REMOTESETT_CMD_GETSITEOBJ, reply))
    return false;
  obj.ExchangeObject(reply, model::ModeRead, true);
  return true;
}

bool SiteObjectCommands::CreateSiteObj(uint32_t unlock, uint32_t siteId, uint32_t id,
                                       CSettObj &obj) {
  // Reports a local error through the session and returns without building a request.
  if (id == kNoId) {
    m_session.ReportLocalError(kErrInvalidArgument,
                               u"A site object needs its id: 0xFFFFFFFF is not one.");
    return false;
  }
  Request request;
  obj.ExchangeObject(request.Get(), model::ModeWriteAll, true);
  // These are set after the object's fields, so the SiteID sent is siteId and not the object's
  // own.
  request.U32("Table", kTableSiteObjects).U32("Unlock", unlock).U32("SiteID", siteId).U32("NewObjID", id);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_CREATESITEOBJ, reply)) return false;
  obj.ExchangeAuditCreate(reply, model::ModeRead);
  obj.CreatedIsLastModified();
  return true;
}

bool SiteObjectCommands::UpdateSiteObj(uint32_t id, CSettObj &obj, uint32_t sendUnlock) {
  Request request;
  request.U32("ID", id);
  obj.ExchangeObject(request.Get(), model::ModeWriteAll, true);
  // When sendUnlock is nonzero, no "Unlock" field is added at all.
  if (sendUnlock == 0) request.U32("Unlock", 0);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_UPDATESITEOBJ, reply)) return false;
  obj.ExchangeAuditModify(reply, model::ModeRead);
  m_session.DropCachedObject(kTableSiteObjects, id);
  return true;
}

bool SiteObjectCommands::SiteObjExists(uint32_t siteId, uint32_t id, uint32_t &found) {
  Request request;
  request.U32("SiteID", siteId).U32("ID", id);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_SITEOBJEXISTS, reply)) return false;
  ReadU32(reply, "Found", found);
  return true;
}

bool SiteObjectCommands::LockSiteObj(uint32_t id, uint32_t siteId) {
  CPropertySetPtr reply;
  return Run(m_session, IdSite(id, siteId), REMOTESETT_CMD_LOCKSITEOBJ, reply);
}

bool SiteObjectCommands::UnlockSiteObj(uint32_t id, uint32_t siteId) {
  CPropertySetPtr reply;
  return Run(m_session, IdSite(id, siteId), REMOTESETT_CMD_UNLOCKSITEOBJ, reply);
}

bool SiteObjectCommands::GetSiteObjLockOwner(uint32_t id, uint32_t siteId, std::u16string &owner) {
  CPropertySetPtr reply;
  if (!Run(m_session, IdSite(id, siteId), REMOTESETT_CMD_GETSITEOBJLOCKOWNER, reply)) return false;
  ReadText(reply, "LockOwner", owner);
  return true;
}

bool SiteObjectCommands::IsSiteObjLocked(uint32_t id, uint32_t siteId, int32_t &locked) {
  // locked is cleared first, so every return path leaves it written.
  locked = 0;
  CPropertySetPtr reply;
  if (Run(m_session, IdSite(id, siteId), REMOTESETT_CMD_ISSITEOBJLOCKED, reply)) return true;
  // A failure whose session error code is kErrLocked counts as an answer ("locked") and returns
  // true; any other error returns false.
  if (m_session.ErrorCode() != kErrLocked) return false;
  locked = 1;
  return true;
}

}  // namespace qz::client::catalogue
