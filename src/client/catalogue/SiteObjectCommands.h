// Catalogue group "objects kept per site": table 43, addressed by id and site.
#pragma once

#include <cstdint>
#include <string>

#include "client/SettObj.h"
#include "client/SettingsSession.h"

namespace qz::client::catalogue {

constexpr uint32_t kTableSiteObjects = 43;

class SiteObjectCommands {
 public:
  explicit SiteObjectCommands(SettingsSession &session) : m_session(session) {}

  // 146: served from the object cache, once, when lock is 0 and the cached table is 43.
  bool GetSiteObj(uint32_t id, uint32_t siteId, uint32_t lock, uint32_t extraInfo, CSettObj &obj);
  // 148: id is the new object's id; 0xFFFFFFFF fails before sending. The
  // site sent is siteId (the object's own SiteID does not override it).
  bool CreateSiteObj(uint32_t unlock, uint32_t siteId, uint32_t id, CSettObj &obj);
  // 150: "Unlock" 0 is sent only when sendUnlock is 0.
  bool UpdateSiteObj(uint32_t id, CSettObj &obj, uint32_t sendUnlock);
  bool SiteObjExists(uint32_t siteId, uint32_t id, uint32_t &found);             // 152
  bool LockSiteObj(uint32_t id, uint32_t siteId);                                 // 160
  bool UnlockSiteObj(uint32_t id, uint32_t siteId);                               // 154
  bool GetSiteObjLockOwner(uint32_t id, uint32_t siteId, std::u16string &owner);  // 156
  // 158: locked is always written: 0, or 1 when the service answers 6 (locked).
  bool IsSiteObjLocked(uint32_t id, uint32_t siteId, int32_t &locked);

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
