/*
 * Sends guest and template queries for virtual desktops to the settings service and reads their
 * answers. Many methods name a guest by site, host and guest id through GuestRequest, run one
 * command through Call and Run, and copy named reply values such as "Ret" and "DBSucc" into the
 * caller's pointers. The one piece of state kept between calls is the persistent-user data.
 * GetPersistentUsers stores the reply's "Data" set in the session, TakePersistentUser later
 * removes entries from it one at a time without contacting the service, and DeletePersistentUsers
 * asks the service to delete by id. The command methods write outputs only after the command
 * succeeds.
 */
#include "qzsett/VdiGuestCommands.h"

#include <cstdio>

#include "cppapi/CommandExchange.h"
#include "model/Exchange.h"

namespace qzsett {

using detail::Call;
using detail::Put;
using detail::ReadSet;
using detail::ReadText;
using detail::ReadU32;
using detail::Request;
using detail::Run;

namespace {

// The three keys that name one guest: GstID travels as text, while the site and host ids are
// 32-bit numbers.
Request GuestRequest(const GuestRef &guest) {
  Request request;
  request.U32("SiteID", guest.SiteID).U32("HstID", guest.HstID).Text("GstID", guest.GstID);
  return request;
}

// For commands whose whole answer is the single "Ret" value.
bool RetOnly(SettingsSession &session, const Request &request, uint16_t command, uint32_t *ret) {
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

// For commands answering with both a database success flag and "Ret", read from the same reply.
bool DbSuccAndRet(SettingsSession &session, const Request &request, uint16_t command,
                  uint32_t *dbSucc, uint32_t *ret) {
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "DBSucc", dbSucc);
  ReadU32(reply, "Ret", ret);
  return true;
}

// Names one entry inside the cached persistent-user set: index 7 gives "PersUser0007", and index
// 12345 gives "PersUser12345", since %04u pads but never truncates. The 24-byte buffer holds the
// 8-letter prefix, the at most 10 digits of a uint32_t and the terminator.
std::string PersistentUserName(uint32_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "PersUser%04u", index);
  return name;
}

}  // namespace

Status VdiGuestCommands::IsGuestAgentAlive(const GuestRef &guest, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return RetOnly(s, GuestRequest(guest), qz::REMOTESETT_CMD_ISGUESTAGENTALIVE, ret);
  });
}

Status VdiGuestCommands::IsGuestAvailableForTemplateConversion(const GuestRef &guest,
                                                               uint32_t *dbSucc, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return DbSuccAndRet(s, GuestRequest(guest),
                        qz::REMOTESETT_CMD_ISGUESTAVAILABLEFORTEMPLATECONVERSION, dbSucc, ret);
  });
}

// This overload takes a guest reference and also reads "State". The overload by PrstID below sends
// the same command code but reads only "Ret".
Status VdiGuestCommands::IsGuestInDb(const GuestRef &guest, uint32_t *state, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, GuestRequest(guest), qz::REMOTESETT_CMD_ISGUESTINDB, reply)) return false;
    ReadU32(reply, "State", state);
    ReadU32(reply, "Ret", ret);
    return true;
  });
}

Status VdiGuestCommands::IsGuestInDb(uint32_t siteId, uint32_t prstId, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("PrstID", prstId);
    return RetOnly(s, request, qz::REMOTESETT_CMD_ISGUESTINDB, ret);
  });
}

Status VdiGuestCommands::IsGuestNameInUse(uint32_t siteId, uint32_t hstId,
                                          const std::string &gstName, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("HstID", hstId).Text("GstName", gstName);
    return RetOnly(s, request, qz::REMOTESETT_CMD_ISGUESTNAMEINUSE, ret);
  });
}

Status VdiGuestCommands::IsTemplateInMaintenanceModeByGuestId(const GuestRef &guest,
                                                              uint32_t *dbSucc, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return DbSuccAndRet(s, GuestRequest(guest),
                        qz::REMOTESETT_CMD_ISTEMPLATEINMAINTENANCEMODEBYGUESTID, dbSucc, ret);
  });
}

Status VdiGuestCommands::FindByGuestId(const GuestRef &guest, uint32_t *prstId) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, GuestRequest(guest), qz::REMOTESETT_CMD_FINDBYGUESTID, reply)) return false;
    ReadU32(reply, "PrstID", prstId);
    return true;
  });
}

Status VdiGuestCommands::GetCreatedGuests(const CreatedGuestsQuery &query, CreatedGuests *guests) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", query.SiteID)
        .U32("HstID", query.HstID)
        .Flag("NeedGstIDs", query.NeedGstIDs)
        .U32("TmpltID", query.TmpltID);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETCREATEDGUESTS, reply)) return false;
    // A null guests still runs the query; only the copy into it is skipped.
    if (!guests) return true;
    // Cleared first, so the array holds only this reply's ids and none left over from a previous
    // call.
    guests->ArrPrstIDs.clear();
    qz::model::ExchangeUInt32Array(reply, qz::model::ModeRead, "ArrPrstIDs", guests->ArrPrstIDs);
    // Guest ids come back as one ";"-separated text, so "g1;g2" becomes {"g1","g2"} converted to
    // UTF-8. A missing "ArrGstIDs" text leaves the array empty. When NeedGstIDs is false,
    // ArrGstIDs is not touched.
    if (query.NeedGstIDs) {
      std::u16string text;
      std::vector<std::u16string> ids;
      if (PropertySets::GetText(reply, "ArrGstIDs", text)) qz::model::SplitList(text, ids, u";");
      guests->ArrGstIDs.clear();
      for (const std::u16string &id : ids) guests->ArrGstIDs.push_back(detail::Utf8(id));
    }
    ReadU32(reply, "DBSucc", &guests->DBSucc);
    return true;
  });
}

Status VdiGuestCommands::GetAllInfo(uint32_t siteId, uint32_t prstId, uint32_t *dbSucc,
                                    PropertySet *info) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("PrstID", prstId);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETALLINFO, reply)) return false;
    // DBSucc goes through a local that starts at 0 and is then handed to Put, rather than being
    // read straight into dbSucc.
    uint32_t succeeded = 0;
    ReadU32(reply, "DBSucc", &succeeded);
    Put(dbSucc, succeeded);
    ReadSet(reply, "PrstGstInfo", info);
    return true;
  });
}

Status VdiGuestCommands::GetAgentVersion(const GuestRef &guest, std::string *agentVersion) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!Run(s, GuestRequest(guest), qz::REMOTESETT_CMD_GETAGENTVERSION, reply)) return false;
    ReadText(reply, "AgntVer", agentVersion);
    return true;
  });
}

Status VdiGuestCommands::IsAnyCloneInProgress(uint32_t siteId, uint32_t tmpltId, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("TmpltID", tmpltId);
    return RetOnly(s, request, qz::REMOTESETT_CMD_ISANYCLONEINPROGRESS, ret);
  });
}

Status VdiGuestCommands::GetTemplateId(uint32_t siteId, uint32_t prstId, uint32_t *tmpltId,
                                       uint32_t *dbSucc) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).U32("PrstID", prstId);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETTEMPLATEID, reply)) return false;
    ReadU32(reply, "AgntVer", tmpltId);
    ReadU32(reply, "DBSucc", dbSucc);
    return true;
  });
}

Status VdiGuestCommands::ClearGuestAgentVersion(const GuestRef &guest, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    // The same three keys as GuestRequest, added in another order.
    request.U32("HstID", guest.HstID).U32("SiteID", guest.SiteID).Text("GstID", guest.GstID);
    return RetOnly(s, request, qz::REMOTESETT_CMD_CLEARGUESTAGENTVERSION, ret);
  });
}

Status VdiGuestCommands::GetPersistentUsers(uint32_t siteId, std::vector<uint32_t> *ids) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETPERSISTENTUSERS, reply)) return false;
    // The session-held slot shared with TakePersistentUser. It is reset before reading, so entries
    // from an earlier call do not survive a reply without "Data".
    CPropertySetPtr &users = s.PersistentUsers();
    users.reset();
    reply->GetPropertySet("Data", users);
    std::vector<uint32_t> found;
    std::u16string idText;
    // "ID" is a ";"-separated list of numbers, so "3;8" gives {3, 8}. Without that text the caller
    // gets an empty vector.
    if (PropertySets::GetText(reply, "ID", idText)) qz::model::SplitUInt32List(idText, found, u";");
    Put(ids, std::move(found));
    return true;
  });
}

// No command is sent: the entry is looked up in the set stored by the latest GetPersistentUsers.
// Called before that has filled the set, it returns false.
bool VdiGuestCommands::TakePersistentUser(uint32_t index, PropertySet *user) {
  try {
    CPropertySetPtr &users = detail::SessionAccess::Get(m_session).PersistentUsers();
    const std::string name = PersistentUserName(index);
    CPropertySetPtr found;
    // False when nothing is cached, when the named entry is absent, or when the entry is empty.
    if (!users || !users->GetPropertySet(name.c_str(), found) || found->Empty()) return false;
    Put(user, detail::PropertySetAccess::Copy(found));
    // Removed after copying, so each entry can be taken only once; a second call with the same
    // index returns false.
    users->Remove(name.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

Status VdiGuestCommands::DeletePersistentUsers(uint32_t siteId, const std::vector<uint32_t> &ids) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId);
    // Copied because ExchangeUInt32Array takes the array by non-const reference, while ids is
    // const.
    std::vector<uint32_t> array = ids;
    qz::model::ExchangeUInt32Array(request.Get(), qz::model::ModeWriteAll, "ID", array);
    CPropertySetPtr reply;
    return Run(s, request, qz::REMOTESETT_CMD_DELETEPERSISTENTUSERS, reply);
  });
}

Status VdiGuestCommands::GetGuestsUpdateNeeded(uint32_t siteId, const std::string &agentVersion,
                                               PropertySet *data) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId).Text("AgntVer", agentVersion);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_GETGUESTSUPDATENEEDED, reply)) return false;
    // The reply's "Data" set is handed back whole; the agent version sent above is plain text.
    ReadSet(reply, "Data", data);
    return true;
  });
}

}  // namespace qzsett
