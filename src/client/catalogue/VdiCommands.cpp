/*
 * Sends the VDI catalogue commands through the session and copies named fields out of each reply.
 * Every method passes the caller's request set, one id ("SiteID" or "SessID") and a command code
 * to RunWith, which adds the id and calls Run. ListAndError and ResultAndError hold the two reply
 * shapes that several commands share. A method returns true exactly when the exchange succeeds,
 * except GetGuestOsListInfo, which also needs a zero "ErrCode". Outputs are read only after a
 * successful exchange, so a false return leaves them as the caller passed them.
 */
#include "client/catalogue/VdiCommands.h"

#include <string>

#include "client/catalogue/CommandExchange.h"
#include "platform/TextConv.h"

namespace qz::client::catalogue {

namespace {

// The caller's set plus one value, sent; reply holds the answer on success.
bool RunWith(SettingsSession &session, CPropertySetPtr &callerSet, const char *key,
             uint32_t value, uint16_t command, CPropertySetPtr &reply) {
  // The Request wraps the caller's own handle, so the key added next is still in the caller's set
  // after the call returns.
  Request request(callerSet);
  request.U32(key, value);
  return Run(session, request, command, reply);
}

// Used by the three list commands. The nested set under listKey goes to list, and "VDI_LAST_ERROR"
// goes to lastError. The return value reflects only the exchange; the read results are ignored, so
// a reply missing either key still gives true.
bool ListAndError(SettingsSession &session, CPropertySetPtr &callerSet, uint32_t siteId,
                  uint16_t command, const char *listKey, CPropertySetPtr &list,
                  uint32_t &lastError) {
  CPropertySetPtr reply;
  // On a failed exchange this returns before any read, so list and lastError keep the caller's
  // values.
  if (!RunWith(session, callerSet, "SiteID", siteId, command, reply)) return false;
  ReadSet(reply, listKey, list);
  ReadU32(reply, "VDI_LAST_ERROR", lastError);
  return true;
}

// Same pattern as ListAndError, for commands whose answer is a number: "VDI_RESULT" goes to
// result, followed by the same last-error read.
bool ResultAndError(SettingsSession &session, CPropertySetPtr &callerSet, uint32_t siteId,
                    uint16_t command, uint32_t &result, uint32_t &lastError) {
  CPropertySetPtr reply;
  if (!RunWith(session, callerSet, "SiteID", siteId, command, reply)) return false;
  ReadU32(reply, "VDI_RESULT", result);
  ReadU32(reply, "VDI_LAST_ERROR", lastError);
  return true;
}

}  // namespace

bool VdiCommands::GetGuestOsListInfo(CPropertySetPtr &request, uint32_t siteId) {
  CPropertySetPtr reply;
  if (!RunWith(m_session, request, "SiteID", siteId, REMOTESETT_CMD_VDIGETGUESTOSLISTINFO, reply))
    return false;
  // The type is checked before reading, so a reply without a UINT32 "ErrCode" gets its own local
  // error rather than being treated as success.
  if (reply->GetType("ErrCode") != PropertySets::PS_TYPE_UINT32) {
    m_session.ReportLocalError(kErrIncompleteReply,
                               u"The guest OS list reply carries no \"ErrCode\".");
    return false;
  }
  uint32_t code = 0;
  reply->GetUInt32("ErrCode", code);
  // Zero is the only success code; the exchange itself has already succeeded at this point.
  if (code == 0) return true;
  // The service's code becomes the session's error code, cast to signed, and also appears in the
  // message. For example, code 5 produces "... guest operating systems (error 5)."
  m_session.ReportLocalError(static_cast<int32_t>(code),
                             u"The service could not list the guest operating systems (error " +
                                 Utf8ToUtf16(std::to_string(code)) + u").");
  return false;
}

// Keyed by "SessID" rather than "SiteID". The reply is dropped, so only the outcome of the
// exchange is returned.
bool VdiCommands::SessCmd402(CPropertySetPtr &request, uint32_t sessId) {
  CPropertySetPtr reply;
  return RunWith(m_session, request, "SessID", sessId, REMOTESETT_CMD_VDISESSCMD402, reply);
}

bool VdiCommands::SessCmd405(CPropertySetPtr &request, uint32_t sessId) {
  CPropertySetPtr reply;
  return RunWith(m_session, request, "SessID", sessId, REMOTESETT_CMD_VDISESSCMD405, reply);
}

// The reply is not inspected; true means only that the stop command was exchanged.
bool VdiCommands::StopGuestOsListInfo(CPropertySetPtr &request, uint32_t siteId) {
  CPropertySetPtr reply;
  return RunWith(m_session, request, "SiteID", siteId, REMOTESETT_CMD_VDISTOPGUESTOSLISTINFO, reply);
}

bool VdiCommands::GetNativePoolList(CPropertySetPtr &request, uint32_t siteId,
                                    CPropertySetPtr &poolList, uint32_t &lastError) {
  return ListAndError(m_session, request, siteId, REMOTESETT_CMD_VDIGETNATIVEPOOLLIST,
                      "VDI_POOL_LIST", poolList, lastError);
}

bool VdiCommands::GetPhysicalHostList(CPropertySetPtr &request, uint32_t siteId,
                                      CPropertySetPtr &hostList, uint32_t &lastError) {
  return ListAndError(m_session, request, siteId, REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST,
                      "VDI_PHYSICAL_HOST_LIST", hostList, lastError);
}

bool VdiCommands::GetFolderList(CPropertySetPtr &request, uint32_t siteId,
                                CPropertySetPtr &folderList, uint32_t &lastError) {
  return ListAndError(m_session, request, siteId, REMOTESETT_CMD_VDIGETFOLDERLIST,
                      "VDI_FOLDER_LIST", folderList, lastError);
}

// Reads six keys into info, one after another. The read results are ignored, so true means the
// exchange worked, not that every field arrived.
bool VdiCommands::GetGuestInfo(CPropertySetPtr &request, uint32_t siteId, VdiGuestInfo &info) {
  CPropertySetPtr reply;
  if (!RunWith(m_session, request, "SiteID", siteId, REMOTESETT_CMD_VDIGETGUESTINFO, reply))
    return false;
  ReadSet(reply, "VDIGstInfo", info.GstInfo);
  ReadU32(reply, "VDI_RESULT", info.Result);
  ReadU32(reply, "VDI_LAST_ERROR", info.LastError);
  ReadU32(reply, "VDI_GSTAGNT_IP", info.GstAgntIP);
  ReadU32(reply, "VDI_PRST_ID", info.PrstID);
  ReadText(reply, "VDI_GST_FQDN", info.GstFQDN);
  return true;
}

// The reply gives a numeric "VDI_TYPE" and a text "VDI_UNAPPROVED_VERSION". Both are read only
// after the exchange succeeds.
bool VdiCommands::GetProviderAvailableRemotely(CPropertySetPtr &request, uint32_t siteId,
                                               uint32_t &type, std::u16string &unapprovedVersion) {
  CPropertySetPtr reply;
  if (!RunWith(m_session, request, "SiteID", siteId,
               REMOTESETT_CMD_VDIGETPROVIDERAVAILABLEREMOTELY, reply))
    return false;
  ReadU32(reply, "VDI_TYPE", type);
  ReadText(reply, "VDI_UNAPPROVED_VERSION", unapprovedVersion);
  return true;
}

bool VdiCommands::IsValidCloneFolder(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                                     uint32_t &lastError) {
  return ResultAndError(m_session, request, siteId, REMOTESETT_CMD_VDIISVALIDCLONEFOLDER, result,
                        lastError);
}

bool VdiCommands::ControlGuest(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                               uint32_t &lastError) {
  return ResultAndError(m_session, request, siteId, REMOTESETT_CMD_VDICONTROLGUEST, result,
                        lastError);
}

bool VdiCommands::ConvertGuest(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                               uint32_t &lastError) {
  return ResultAndError(m_session, request, siteId, REMOTESETT_CMD_VDICONVERTGUEST, result,
                        lastError);
}

// Unlike ResultAndError, this reads only "VDI_LAST_ERROR"; a credentials check has no "VDI_RESULT"
// here.
bool VdiCommands::CheckCredentials(CPropertySetPtr &request, uint32_t siteId, uint32_t &lastError) {
  CPropertySetPtr reply;
  if (!RunWith(m_session, request, "SiteID", siteId, REMOTESETT_CMD_VDICHECKCREDENTIALS, reply))
    return false;
  ReadU32(reply, "VDI_LAST_ERROR", lastError);
  return true;
}

}  // namespace qz::client::catalogue
