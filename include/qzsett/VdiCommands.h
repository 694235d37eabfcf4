// Group "VDI" of the command catalogue: each request is the caller's set
// with "SiteID" (or "SessID") added to it in place.
#pragma once

#include <cstdint>
#include <string>

#include "qzsett/Export.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API VdiCommands {
 public:
  explicit VdiCommands(Session &session) : m_session(session) {}

  // 400: fails, with that code, when the reply's own top-level "ErrCode" is
  // not 0 (and with kErrIncompleteReply when it has none).
  Status GetGuestOsListInfo(PropertySet &request, uint32_t siteId);
  Status SessCmd402(PropertySet &request, uint32_t sessId);           // 402
  Status SessCmd405(PropertySet &request, uint32_t sessId);           // 405
  Status StopGuestOsListInfo(PropertySet &request, uint32_t siteId);  // 408
  Status GetNativePoolList(PropertySet &request, uint32_t siteId, PropertySet &poolList,
                           uint32_t &lastError);  // 410
  Status GetPhysicalHostList(PropertySet &request, uint32_t siteId, PropertySet &hostList,
                             uint32_t &lastError);  // 412
  Status GetFolderList(PropertySet &request, uint32_t siteId, PropertySet &folderList,
                       uint32_t &lastError);  // 414
  Status GetGuestInfo(PropertySet &request, uint32_t siteId, VdiGuestInfo &info);  // 416
  Status GetProviderAvailableRemotely(PropertySet &request, uint32_t siteId, uint32_t &type,
                                      std::string &unapprovedVersion);  // 418
  Status IsValidCloneFolder(PropertySet &request, uint32_t siteId, uint32_t &result,
                            uint32_t &lastError);  // 420
  Status ControlGuest(PropertySet &request, uint32_t siteId, uint32_t &result,
                      uint32_t &lastError);  // 422
  Status ConvertGuest(PropertySet &request, uint32_t siteId, uint32_t &result,
                      uint32_t &lastError);  // 424
  Status CheckCredentials(PropertySet &request, uint32_t siteId, uint32_t &lastError);  // 426

 private:
  Session &m_session;
};

}  // namespace qzsett
