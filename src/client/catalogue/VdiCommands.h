// Catalogue group "VDI": every request is the caller's set (created when the
// handle is empty) with "SiteID" or "SessID" added in place.
#pragma once

#include <cstdint>
#include <string>

#include "client/SettingsSession.h"

namespace qz::client::catalogue {

// What command 416 reads back.
struct VdiGuestInfo {
  CPropertySetPtr GstInfo;  // "VDIGstInfo"
  uint32_t Result = 0;      // "VDI_RESULT"
  uint32_t LastError = 0;   // "VDI_LAST_ERROR"
  uint32_t GstAgntIP = 0;   // "VDI_GSTAGNT_IP"
  uint32_t PrstID = 0;      // "VDI_PRST_ID"
  std::u16string GstFQDN;   // "VDI_GST_FQDN"
};

class VdiCommands {
 public:
  explicit VdiCommands(SettingsSession &session) : m_session(session) {}

  // 400: succeeds only when the reply's own top-level "ErrCode" is 0; a
  // non-zero one becomes the session's error code, a missing one fails too.
  bool GetGuestOsListInfo(CPropertySetPtr &request, uint32_t siteId);
  bool SessCmd402(CPropertySetPtr &request, uint32_t sessId);           // 402
  bool SessCmd405(CPropertySetPtr &request, uint32_t sessId);           // 405
  bool StopGuestOsListInfo(CPropertySetPtr &request, uint32_t siteId);  // 408
  // 410, 412, 414
  bool GetNativePoolList(CPropertySetPtr &request, uint32_t siteId, CPropertySetPtr &poolList,
                         uint32_t &lastError);
  bool GetPhysicalHostList(CPropertySetPtr &request, uint32_t siteId, CPropertySetPtr &hostList,
                           uint32_t &lastError);
  bool GetFolderList(CPropertySetPtr &request, uint32_t siteId, CPropertySetPtr &folderList,
                     uint32_t &lastError);
  bool GetGuestInfo(CPropertySetPtr &request, uint32_t siteId, VdiGuestInfo &info);  // 416
  bool GetProviderAvailableRemotely(CPropertySetPtr &request, uint32_t siteId, uint32_t &type,
                                    std::u16string &unapprovedVersion);  // 418
  // 420, 422, 424: "VDI_RESULT" and "VDI_LAST_ERROR".
  bool IsValidCloneFolder(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                          uint32_t &lastError);
  bool ControlGuest(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                    uint32_t &lastError);
  bool ConvertGuest(CPropertySetPtr &request, uint32_t siteId, uint32_t &result,
                    uint32_t &lastError);
  bool CheckCredentials(CPropertySetPtr &request, uint32_t siteId, uint32_t &lastError);  // 426

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
