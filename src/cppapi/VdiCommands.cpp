/*
 * Forwards virtual desktop commands to the settings service. Each public method takes a
 * caller-built PropertySet and adds one routing value: the site id, or the session id for the
 * numbered session commands. It sends that copy under a fixed command code and reads chosen reply
 * values into the caller's outputs. The unnamed helpers build on one another: SendWith drops the
 * reply, while ListAndError and ResultAndError read a payload plus "VDI_LAST_ERROR", and all of
 * them go through RunWith. Reply values are read only after Run reports success, so a failed call
 * writes none of the outputs.
 */
#include "qzsett/VdiCommands.h"

#include "cppapi/CommandExchange.h"

namespace qzsett {

using detail::Call;
using detail::ReadSet;
using detail::ReadText;
using detail::ReadU32;
using detail::Request;
using detail::Run;

namespace {

// A copy of the caller's set plus one value, sent; reply holds the answer on success.
bool RunWith(SettingsSession &session, const PropertySet &callerSet, const char *key,
             uint32_t value, uint16_t command, CPropertySetPtr &reply) {
  Request request(callerSet);
  request.U32(key, value);
  return Run(session, request, command, reply);
}

// For commands whose only answer is the status: the reply stays local and is dropped.
bool SendWith(SettingsSession &session, const PropertySet &callerSet, const char *key,
              uint32_t value, uint16_t command) {
  CPropertySetPtr reply;
  return RunWith(session, callerSet, key, value, command, reply);
}

// Reads the list stored under listKey and the service's last error, both from the same reply and
// only after a successful run.
bool ListAndError(SettingsSession &session, const PropertySet &callerSet, uint32_t siteId,
                  uint16_t command, const char *listKey, PropertySet *list, uint32_t *lastError) {
  CPropertySetPtr reply;
  if (!RunWith(session, callerSet, "SiteID", siteId, command, reply)) return false;
  ReadSet(reply, listKey, list);
  ReadU32(reply, "VDI_LAST_ERROR", lastError);
  return true;
}

// Same shape as ListAndError, but the payload is the numeric "VDI_RESULT" instead of a list.
bool ResultAndError(SettingsSession &session, const PropertySet &callerSet, uint32_t siteId,
                    uint16_t command, uint32_t *result, uint32_t *lastError) {
  CPropertySetPtr reply;
  if (!RunWith(session, callerSet, "SiteID", siteId, command, reply)) return false;
  ReadU32(reply, "VDI_RESULT", result);
  ReadU32(reply, "VDI_LAST_ERROR", lastError);
  return true;
}

}  // namespace

Status VdiCommands::GetGuestOsListInfo(uint32_t siteId, const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!RunWith(s, request, "SiteID", siteId, qz::REMOTESETT_CMD_VDIGETGUESTOSLISTINFO, reply))
      return false;
    // The list's own code, beside the reply's status.
    if (reply->GetType("ErrCode") != PropertySets::PS_TYPE_UINT32) {
      s.SetLocalError(kErrIncompleteReply, u"The guest OS list reply carries no \"ErrCode\".");
      return false;
    }
    uint32_t code = 0;
    reply->GetUInt32("ErrCode", code);
    // Example: ErrCode 0 is success, and ErrCode 5 becomes the session's local error with code 5
    // and text ending "(error 5).". The code is reinterpreted as int32_t, so values above
    // 2147483647 become negative error codes.
    if (code == 0) return true;
    s.SetLocalError(static_cast<int32_t>(code),
                    u"The service could not list the guest operating systems (error " +
                        detail::Wide(std::to_string(code)) + u").");
    return false;
  });
}

Status VdiCommands::SessCmd402(uint32_t sessId, const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    // Routed by "SessID" rather than "SiteID"; only the status comes back.
    return SendWith(s, request, "SessID", sessId, qz::REMOTESETT_CMD_VDISESSCMD402);
  });
}

Status VdiCommands::SessCmd405(uint32_t sessId, const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    return SendWith(s, request, "SessID", sessId, qz::REMOTESETT_CMD_VDISESSCMD405);
  });
}

Status VdiCommands::StopGuestOsListInfo(uint32_t siteId, const PropertySet &request) {
  return Call(m_session, [&](SettingsSession &s) {
    return SendWith(s, request, "SiteID", siteId, qz::REMOTESETT_CMD_VDISTOPGUESTOSLISTINFO);
  });
}

Status VdiCommands::GetNativePoolList(uint32_t siteId, const PropertySet &request,
                                      PropertySet *poolList, uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ListAndError(s, request, siteId, qz::REMOTESETT_CMD_VDIGETNATIVEPOOLLIST,
                        "VDI_POOL_LIST", poolList, lastError);
  });
}

Status VdiCommands::GetPhysicalHostList(uint32_t siteId, const PropertySet &request,
                                        PropertySet *hostList, uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ListAndError(s, request, siteId, qz::REMOTESETT_CMD_VDIGETPHYSICALHOSTLIST,
                        "VDI_PHYSICAL_HOST_LIST", hostList, lastError);
  });
}

Status VdiCommands::GetFolderList(uint32_t siteId, const PropertySet &request,
                                  PropertySet *folderList, uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ListAndError(s, request, siteId, qz::REMOTESETT_CMD_VDIGETFOLDERLIST, "VDI_FOLDER_LIST",
                        folderList, lastError);
  });
}

Status VdiCommands::GetGuestInfo(uint32_t siteId, const PropertySet &request, VdiGuestInfo *info) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!RunWith(s, request, "SiteID", siteId, qz::REMOTESETT_CMD_VDIGETGUESTINFO, reply))
      return false;
    // A null info still runs the command; only reading the reply is skipped, and the call still
    // succeeds.
    if (!info) return true;
    ReadSet(reply, "VDIGstInfo", &info->GstInfo);
    ReadU32(reply, "VDI_RESULT", &info->Result);
    ReadU32(reply, "VDI_LAST_ERROR", &info->LastError);
    ReadU32(reply, "VDI_GSTAGNT_IP", &info->GstAgntIP);
    ReadU32(reply, "VDI_PRST_ID", &info->PrstID);
    ReadText(reply, "VDI_GST_FQDN", &info->GstFQDN);
    return true;
  });
}

Status VdiCommands::GetProviderAvailableRemotely(uint32_t siteId, const PropertySet &request,
                                                 uint32_t *type, std::string *unapprovedVersion) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!RunWith(s, request, "SiteID", siteId, qz::REMOTESETT_CMD_VDIGETPROVIDERAVAILABLEREMOTELY,
                 reply))
      return false;
    ReadU32(reply, "VDI_TYPE", type);
    ReadText(reply, "VDI_UNAPPROVED_VERSION", unapprovedVersion);
    return true;
  });
}

Status VdiCommands::IsValidCloneFolder(uint32_t siteId, const PropertySet &request,
                                       uint32_t *result, uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ResultAndError(s, request, siteId, qz::REMOTESETT_CMD_VDIISVALIDCLONEFOLDER, result,
                          lastError);
  });
}

Status VdiCommands::ControlGuest(uint32_t siteId, const PropertySet &request, uint32_t *result,
                                 uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ResultAndError(s, request, siteId, qz::REMOTESETT_CMD_VDICONTROLGUEST, result,
                          lastError);
  });
}

Status VdiCommands::ConvertGuest(uint32_t siteId, const PropertySet &request, uint32_t *result,
                                 uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    return ResultAndError(s, request, siteId, qz::REMOTESETT_CMD_VDICONVERTGUEST, result,
                          lastError);
  });
}

Status VdiCommands::CheckCredentials(uint32_t siteId, const PropertySet &request,
                                     uint32_t *lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr reply;
    if (!RunWith(s, request, "SiteID", siteId, qz::REMOTESETT_CMD_VDICHECKCREDENTIALS, reply))
      return false;
    // Only the last error is read; no other reply value is looked at.
    ReadU32(reply, "VDI_LAST_ERROR", lastError);
    return true;
  });
}

}  // namespace qzsett
