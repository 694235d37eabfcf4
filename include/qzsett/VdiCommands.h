// Group "VDI" of the command catalogue (rules: qzsett/Catalogue.h): each
// request is a copy of the caller's set with "SiteID" (or "SessID") added;
// the caller's set stays as it was.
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
  Status GetGuestOsListInfo(uint32_t siteId, const PropertySet &request);
  Status SessCmd402(uint32_t sessId, const PropertySet &request);           // 402
  Status SessCmd405(uint32_t sessId, const PropertySet &request);           // 405
  Status StopGuestOsListInfo(uint32_t siteId, const PropertySet &request);  // 408
  // 410, 412, 414: the list and "VDI_LAST_ERROR".
  Status GetNativePoolList(uint32_t siteId, const PropertySet &request, PropertySet *poolList,
                           uint32_t *lastError);
  Status GetPhysicalHostList(uint32_t siteId, const PropertySet &request, PropertySet *hostList,
                             uint32_t *lastError);
  Status GetFolderList(uint32_t siteId, const PropertySet &request, PropertySet *folderList,
                       uint32_t *lastError);
  Status GetGuestInfo(uint32_t siteId, const PropertySet &request, VdiGuestInfo *info);  // 416
  // 418: "VDI_TYPE" and "VDI_UNAPPROVED_VERSION".
  Status GetProviderAvailableRemotely(uint32_t siteId, const PropertySet &request, uint32_t *type,
                                      std::string *unapprovedVersion);
  // 420, 422, 424: "VDI_RESULT" and "VDI_LAST_ERROR".
  Status IsValidCloneFolder(uint32_t siteId, const PropertySet &request, uint32_t *result,
                            uint32_t *lastError);
  Status ControlGuest(uint32_t siteId, const PropertySet &request, uint32_t *result,
                      uint32_t *lastError);
  Status ConvertGuest(uint32_t siteId, const PropertySet &request, uint32_t *result,
                      uint32_t *lastError);
  Status CheckCredentials(uint32_t siteId, const PropertySet &request, uint32_t *lastError);  // 426

 private:
  Session &m_session;
};

}  // namespace qzsett
