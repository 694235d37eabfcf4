#include "qzsett/VdiCommands.h"

#include "client/catalogue/VdiCommands.h"
#include "cppapi/Internal.h"

namespace qzsett {

using detail::Call;
using detail::PropertySetAccess;
using detail::TextOut;
using Commands = qz::client::catalogue::VdiCommands;

namespace {

// The request is the caller's own tree: the command adds its value in place.
CPropertySetPtr &Request(PropertySet &request) { return PropertySetAccess::Handle(request); }

}  // namespace

Status VdiCommands::GetGuestOsListInfo(PropertySet &request, uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).GetGuestOsListInfo(Request(request), siteId); });
}

Status VdiCommands::SessCmd402(PropertySet &request, uint32_t sessId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SessCmd402(Request(request), sessId); });
}

Status VdiCommands::SessCmd405(PropertySet &request, uint32_t sessId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SessCmd405(Request(request), sessId); });
}

Status VdiCommands::StopGuestOsListInfo(PropertySet &request, uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).StopGuestOsListInfo(Request(request), siteId); });
}

Status VdiCommands::GetNativePoolList(PropertySet &request, uint32_t siteId, PropertySet &poolList,
                                      uint32_t &lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr list;
    if (!Commands(s).GetNativePoolList(Request(request), siteId, list, lastError)) return false;
    detail::SetOut(list, poolList);
    return true;
  });
}

Status VdiCommands::GetPhysicalHostList(PropertySet &request, uint32_t siteId, PropertySet &hostList,
                                        uint32_t &lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr list;
    if (!Commands(s).GetPhysicalHostList(Request(request), siteId, list, lastError)) return false;
    detail::SetOut(list, hostList);
    return true;
  });
}

Status VdiCommands::GetFolderList(PropertySet &request, uint32_t siteId, PropertySet &folderList,
                                  uint32_t &lastError) {
  return Call(m_session, [&](SettingsSession &s) {
    CPropertySetPtr list;
    if (!Commands(s).GetFolderList(Request(request), siteId, list, lastError)) return false;
    detail::SetOut(list, folderList);
    return true;
  });
}

Status VdiCommands::GetGuestInfo(PropertySet &request, uint32_t siteId, VdiGuestInfo &info) {
  return Call(m_session, [&](SettingsSession &s) {
    qz::client::catalogue::VdiGuestInfo own;
    own.Result = info.Result;
    own.LastError = info.LastError;
    own.GstAgntIP = info.GstAgntIP;
    own.PrstID = info.PrstID;
    TextOut fqdn(info.GstFQDN);
    own.GstFQDN = fqdn.w();
    if (!Commands(s).GetGuestInfo(Request(request), siteId, own)) return false;
    detail::SetOut(own.GstInfo, info.GstInfo);
    info.Result = own.Result;
    info.LastError = own.LastError;
    info.GstAgntIP = own.GstAgntIP;
    info.PrstID = own.PrstID;
    fqdn.w() = own.GstFQDN;
    fqdn.Commit();
    return true;
  });
}

Status VdiCommands::GetProviderAvailableRemotely(PropertySet &request, uint32_t siteId, uint32_t &type,
                                                 std::string &unapprovedVersion) {
  return Call(m_session, [&](SettingsSession &s) {
    TextOut v(unapprovedVersion);
    if (!Commands(s).GetProviderAvailableRemotely(Request(request), siteId, type, v.w())) return false;
    v.Commit();
    return true;
  });
}

Status VdiCommands::IsValidCloneFolder(PropertySet &request, uint32_t siteId, uint32_t &result,
                                       uint32_t &lastError) {
  return Call(m_session,
              [&](SettingsSession &s) { return Commands(s).IsValidCloneFolder(Request(request), siteId, result, lastError); });
}

Status VdiCommands::ControlGuest(PropertySet &request, uint32_t siteId, uint32_t &result, uint32_t &lastError) {
  return Call(m_session,
              [&](SettingsSession &s) { return Commands(s).ControlGuest(Request(request), siteId, result, lastError); });
}

Status VdiCommands::ConvertGuest(PropertySet &request, uint32_t siteId, uint32_t &result, uint32_t &lastError) {
  return Call(m_session,
              [&](SettingsSession &s) { return Commands(s).ConvertGuest(Request(request), siteId, result, lastError); });
}

Status VdiCommands::CheckCredentials(PropertySet &request, uint32_t siteId, uint32_t &lastError) {
  return Call(m_session,
              [&](SettingsSession &s) { return Commands(s).CheckCredentials(Request(request), siteId, lastError); });
}

}  // namespace qzsett
