/*
 * Wraps the site-object commands of a settings session. Each method runs a lambda through Call on
 * m_session, builds a Request of named values and sends it with Run under one command code. On
 * success it reads the reply into the caller's outputs. Reads may be served from the session's
 * object cache, and an update drops that cache entry so the next read goes to the service. Lock,
 * unlock, owner and locked-state queries all key the object by site id and object id through
 * SiteAndId.
 */
#include "qzsett/SiteObjectCommands.h"

#include "cppapi/CommandExchange.h"
#include "cppapi/RecordConv.h"
#include "model/Exchange.h"

namespace qzsett {

using detail::Call;
using detail::ObjectOut;
using detail::Put;
using detail::ReadText;
using detail::Request;
using detail::Run;

namespace {

// Shared key pair for the lock commands: the object id goes under "ID" and the site under
// "SiteID".
Request SiteAndId(uint32_t siteId, uint32_t id) {
  Request request;
  request.U32("ID", id).U32("SiteID", siteId);
  return request;
}

}  // namespace

Status SiteObjectCommands::GetSiteObj(uint32_t siteId, uint32_t id, const GetOptions &options,
                                      SettObject *obj) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    // A locking read never uses the cache, because only the command itself can take the lock. An
    // unlocking read tries the cached reply first and goes to the service when none is held.
    if (!options.lock) reply = s.TakeCachedObject(kTableSiteObjects, id);
    if (PropertySets::IsEmpty(reply)) {
      Request request;
      request.U32("ID", id)
          .U32("SiteID", siteId)
          .Flag("Lock", options.lock)
          .U32("Table", kTableSiteObjects)
          .Flag("ObjExtraInfo", options.withAudit);
      if (!Run(s, request, qz::REMOTESETT_CMD_GETSITEOBJ, reply)) return false;
    }
    // The caller's object is filled through ObjectOut and committed only once the reply has been
    // read into it.
    ObjectOut<SettObject> o(obj);
    o.o().ExchangeObject(reply, qz::model::ModeRead, true);
    o.Commit();
    return true;
  });
}

Status SiteObjectCommands::CreateSiteObj(const SettObject &obj, const CreateOptions &options,
                                         Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    // Rejected before anything is sent, because the new object's id comes from the caller and
    // kNoId cannot be one.
    if (options.id == kNoId) {
      s.SetLocalError(kErrInvalidArgument, u"A site object needs its id: 0xFFFFFFFF is not one.");
      return false;
    }
    qz::client::CSettObj o = detail::ToSession(obj);
    Request request;
    o.ExchangeObject(request.Get(), qz::model::ModeWriteAll, true);
    // Unlock is sent as the inverse of keepLocked, so by default the created object is released at
    // once.
    request.U32("Table", kTableSiteObjects)
        .Flag("Unlock", !options.keepLocked)
        .U32("SiteID", obj.SiteID)
        .U32("NewObjID", options.id);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_CREATESITEOBJ, reply)) return false;
    // The reply's creation audit is also taken as the last-modified audit before it is handed to
    // the caller.
    o.ExchangeAuditCreate(reply, qz::model::ModeRead);
    o.CreatedIsLastModified();
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status SiteObjectCommands::UpdateSiteObj(uint32_t id, const SettObject &obj,
                                         const UpdateOptions &options, Audit *audit) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::CSettObj o = detail::ToSession(obj);
    Request request;
    request.U32("ID", id);
    o.ExchangeObject(request.Get(), qz::model::ModeWriteAll, true);
    // Unlock is sent, as 0, only when the lock must stay; otherwise the key is left out of the
    // request.
    if (options.keepLocked) request.U32("Unlock", 0);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_UPDATESITEOBJ, reply)) return false;
    o.ExchangeAuditModify(reply, qz::model::ModeRead);
    // Dropped after a successful update, so a later unlocked GetSiteObj fetches the new state
    // instead of the cached reply.
    s.DropCachedObject(kTableSiteObjects, id);
    Put(audit, detail::AuditOf(o));
    return true;
  });
}

Status SiteObjectCommands::SiteObjExists(uint32_t siteId, uint32_t id, bool *found) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("ID", id);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_SITEOBJEXISTS, reply)) return false;
    detail::ReadBool(reply, "Found", found);
    return true;
  });
}

Status SiteObjectCommands::LockSiteObj(uint32_t siteId, uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    return Run(s, SiteAndId(siteId, id), qz::REMOTESETT_CMD_LOCKSITEOBJ, reply);
  });
}

Status SiteObjectCommands::UnlockSiteObj(uint32_t siteId, uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    return Run(s, SiteAndId(siteId, id), qz::REMOTESETT_CMD_UNLOCKSITEOBJ, reply);
  });
}

Status SiteObjectCommands::GetSiteObjLockOwner(uint32_t siteId, uint32_t id, std::string *owner) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, SiteAndId(siteId, id), qz::REMOTESETT_CMD_GETSITEOBJLOCKOWNER, reply)) return false;
    ReadText(reply, "LockOwner", owner);
    return true;
  });
}

Status SiteObjectCommands::IsSiteObjLocked(uint32_t siteId, uint32_t id, bool *locked) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    bool held = false;
    if (!Run(s, SiteAndId(siteId, id), qz::REMOTESETT_CMD_ISSITEOBJLOCKED, reply)) {
      // A kErrLocked failure is itself the answer "locked", while any other error fails the call.
      // A successful command leaves held false, meaning not locked.
      if (s.ErrorCode() != kErrLocked) return false;
      held = true;
    }
    Put(locked, held);
    return true;
  });
}

}  // namespace qzsett
