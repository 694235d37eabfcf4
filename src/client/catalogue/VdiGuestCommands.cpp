/*
 * Sends the VDI guest and template catalogue commands, each from a freshly built Request, so no
 * key carries over between calls or from the caller. GuestRequest supplies the site, host and
 * guest keys that most guest-addressed commands share. RetOnly and DbSuccAndRet read the two
 * common reply shapes. GetPersistentUsers stores the reply's "Data" in the session's
 * persistent-user slot, and TakePersistentUser then removes entries from that slot by name.
 * Because of this, TakePersistentUser finds nothing until GetPersistentUsers has filled the slot.
 * Outputs are written only after a successful exchange.
 */
#include "client/catalogue/VdiGuestCommands.h"

#include <cstdio>

#include "client/catalogue/CommandExchange.h"
#include "model/Exchange.h"

namespace qz::client::catalogue {

namespace {

// Builds "SiteID", "HstID" and the text "GstID" from the GuestRef; this is the request for every
// method that takes a GuestRef except ClearGuestAgentVersion.
Request GuestRequest(const GuestRef &guest) {
  Request request;
  request.U32("SiteID", guest.SiteID).U32("HstID", guest.HstID).Text("GstID", guest.GstID);
  return request;
}

// For commands whose only answer is "Ret". The read result is ignored, so true means only that the
// exchange succeeded.
bool RetOnly(SettingsSession &session, const Request &request, uint16_t command, uint32_t &ret) {
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

// For commands that report a database outcome ("DBSucc") alongside "Ret"; both are read from the
// same reply.
bool DbSuccAndRet(SettingsSession &session, const Request &request, uint16_t command,
                  uint32_t &dbSucc, uint32_t &ret) {
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "DBSucc", dbSucc);
  ReadU32(reply, "Ret", ret);
  return true;
}

// Index 7 gives "PersUser0007" and 12345 gives "PersUser12345". The 24-byte buffer holds the
// 8-letter prefix, up to 10 digits of a uint32 and the NUL.
std::string PersistentUserName(uint32_t index) {
  char name[24];
  std::snprintf(name, sizeof name, "PersUser%04u", index);
  return name;
}

}  // namespace

bool VdiGuestCommands::IsGuestAgentAlive(const GuestRef &guest, uint32_t &ret) {
  return RetOnly(m_session, GuestRequest(guest), REMOTESETT_CMD_ISGUESTAGENTALIVE, ret);
}

bool VdiGuestCommands::IsGuestAvailableForTemplateConversion(const GuestRef &guest,
                                                             uint32_t &dbSucc, uint32_t &ret) {
  return DbSuccAndRet(m_session, GuestRequest(guest),
                      REMOTESETT_CMD_ISGUESTAVAILABLEFORTEMPLATECONVERSION, dbSucc, ret);
}

// Both IsGuestInDb overloads send command 504. This one addresses the guest by host and guest id
// and also reads "State".
bool VdiGuestCommands::IsGuestInDb(const GuestRef &guest, uint32_t &state, uint32_t &ret) {
  CPropertySetPtr reply;
  if (!Run(m_session, GuestRequest(guest), REMOTESETT_CMD_ISGUESTINDB, reply)) return false;
  ReadU32(reply, "State", state);
  ReadU32(reply, "Ret", ret);
  return true;
}

// The same command addressed by persistent-guest id. The request has no "HstID" or "GstID", and
// only "Ret" is read.
bool VdiGuestCommands::IsGuestInDb(uint32_t siteId, uint32_t prstId, uint32_t &ret) {
  Request request;
  request.U32("SiteID", siteId).U32("PrstID", prstId);
  return RetOnly(m_session, request, REMOTESETT_CMD_ISGUESTINDB, ret);
}

bool VdiGuestCommands::IsGuestNameInUse(uint32_t siteId, uint32_t hstId,
                                        const std::u16string &gstName, uint32_t &ret) {
  Request request;
  request.U32("SiteID", siteId).U32("HstID", hstId).Text("GstName", gstName);
  return RetOnly(m_session, request, REMOTESETT_CMD_ISGUESTNAMEINUSE, ret);
}

bool VdiGuestCommands::IsTemplateInMaintenanceModeByGuestId(const GuestRef &guest,
                                                            uint32_t &dbSucc, uint32_t &ret) {
  return DbSuccAndRet(m_session, GuestRequest(guest),
                      REMOTESETT_CMD_ISTEMPLATEINMAINTENANCEMODEBYGUESTID, dbSucc, ret);
}

bool VdiGuestCommands::FindByGuestId(const GuestRef &guest, uint32_t &prstId) {
  CPropertySetPtr reply;
  if (!Run(m_session, GuestRequest(guest), REMOTESETT_CMD_FINDBYGUESTID, reply)) return false;
  ReadU32(reply, "PrstID", prstId);
  return true;
}

bool VdiGuestCommands::GetCreatedGuests(uint32_t siteId, uint32_t hstId, bool needGstIds,
                                        uint32_t tmpltId, std::vector<uint32_t> &prstIds,
                                        std::vector<std::u16string> &gstIds, uint32_t &dbSucc) {
  // "NeedGstIDs" is sent as 1 or 0, which tells the service whether to include the guest-id text.
  Request request;
  request.U32("SiteID", siteId)
      .U32("HstID", hstId)
      .U32("NeedGstIDs", needGstIds ? 1 : 0)
      .U32("TmpltID", tmpltId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETCREATEDGUESTS, reply)) return false;
  // prstIds is cleared and refilled only when the reply carries "ArrPrstIDs" as a nested set.
  // Otherwise the caller's vector is left as it was.
  if (reply->GetType("ArrPrstIDs") == PropertySets::PS_TYPE_SET) {
    prstIds.clear();
    model::ExchangeUInt32Array(reply, model::ModeRead, "ArrPrstIDs", prstIds);
  }
  std::u16string gstIdText;
  // GetText accepts narrow or wide text. When needGstIds is false or the key is missing, gstIds is
  // left untouched.
  if (needGstIds && PropertySets::GetText(reply, "ArrGstIDs", gstIdText))
    model::SplitList(gstIdText, gstIds, u";");
  ReadU32(reply, "DBSucc", dbSucc);
  return true;
}

bool VdiGuestCommands::GetAllInfo(uint32_t siteId, uint32_t prstId, uint32_t &dbSucc,
                                  CPropertySetPtr &info) {
  dbSucc = 0;
  Request request;
  request.U32("SiteID", siteId).U32("PrstID", prstId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETALLINFO, reply)) return false;
  ReadU32(reply, "DBSucc", dbSucc);
  ReadSet(reply, "PrstGstInfo", info);
  return true;
}

bool VdiGuestCommands::GetAgentVersion(const GuestRef &guest, std::u16string &agentVersion) {
  CPropertySetPtr reply;
  if (!Run(m_session, GuestRequest(guest), REMOTESETT_CMD_GETAGENTVERSION, reply)) return false;
  ReadText(reply, "AgntVer", agentVersion);
  return true;
}

bool VdiGuestCommands::IsAnyCloneInProgress(uint32_t siteId, uint32_t tmpltId, uint32_t &ret) {
  Request request;
  request.U32("SiteID", siteId).U32("TmpltID", tmpltId);
  return RetOnly(m_session, request, REMOTESETT_CMD_ISANYCLONEINPROGRESS, ret);
}

bool VdiGuestCommands::GetTemplateId(uint32_t siteId, uint32_t prstId, uint32_t &tmpltId,
                                     uint32_t &dbSucc) {
  Request request;
  request.U32("SiteID", siteId).U32("PrstID", prstId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETTEMPLATEID, reply)) return false;
  ReadU32(reply, "AgntVer", tmpltId);
  ReadU32(reply, "DBSucc", dbSucc);
  return true;
}

// Same three keys as GuestRequest, added in a different order. The set keeps its entries sorted by
// name, so the order of the calls does not change what the set holds.
bool VdiGuestCommands::ClearGuestAgentVersion(const GuestRef &guest, uint32_t &ret) {
  Request request;
  request.U32("HstID", guest.HstID).U32("SiteID", guest.SiteID).Text("GstID", guest.GstID);
  return RetOnly(m_session, request, REMOTESETT_CMD_CLEARGUESTAGENTVERSION, ret);
}

bool VdiGuestCommands::GetPersistentUsers(uint32_t siteId, std::vector<uint32_t> &ids) {
  Request request;
  request.U32("SiteID", siteId);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETPERSISTENTUSERS, reply)) return false;
  // users refers to the session's own slot. Resetting it first means a reply without a nested
  // "Data" leaves the slot empty instead of keeping the previous batch, because GetPropertySet
  // writes nothing on a miss.
  CPropertySetPtr &users = m_session.PersistentUsers();
  users.reset();
  reply->GetPropertySet("Data", users);
  std::u16string idText;
  // For example, "ID" text "3;7;12" yields the numbers 3, 7 and 12 in ids.
  if (PropertySets::GetText(reply, "ID", idText)) model::SplitUInt32List(idText, ids, u";");
  return true;
}

bool VdiGuestCommands::TakePersistentUser(uint32_t index, CPropertySetPtr &user) {
  CPropertySetPtr &users = m_session.PersistentUsers();
  const std::string name = PersistentUserName(index);
  CPropertySetPtr found;
  // Returns false when the slot is null (nothing loaded yet), when the name is absent or not a
  // set, or when the user set is empty. In every such case the entry stays where it is.
  if (!users || !users->GetPropertySet(name.c_str(), found) || found->Empty()) return false;
  // Removing the entry before handing it out means a second call with the same index returns
  // false.
  users->Remove(name.c_str());
  user = std::move(found);
  return true;
}

bool VdiGuestCommands::DeletePersistentUsers(uint32_t siteId, const std::vector<uint32_t> &ids) {
  Request request;
  request.U32("SiteID", siteId);
  // ids is copied because the exchange call takes a mutable vector. The copy is written into the
  // request as the "ID" array.
  std::vector<uint32_t> array = ids;
  model::ExchangeUInt32Array(request.Get(), model::ModeWriteAll, "ID", array);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_DELETEPERSISTENTUSERS, reply);
}

bool VdiGuestCommands::GetGuestsUpdateNeeded(uint32_t siteId, const std::u16string &agentVersion,
                                             CPropertySetPtr &data) {
  Request request;
  request.U32("SiteID", siteId).Text("AgntVer", agentVersion);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_GETGUESTSUPDATENEEDED, reply)) return false;
  // The nested "Data" set is handed back as is; its contents are not examined here.
  ReadSet(reply, "Data", data);
  return true;
}

}  // namespace qz::client::catalogue
