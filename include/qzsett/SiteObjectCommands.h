// Group "objects kept per site" (table 43) of the command catalogue.
#pragma once

#include <cstdint>
#include <string>

#include "qzsett/Export.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API SiteObjectCommands {
 public:
  explicit SiteObjectCommands(Session &session) : m_session(session) {}

  // 146: with lock 0 an object of an enumerated table 43 comes from the cache, once.
  Status GetSiteObj(uint32_t id, uint32_t siteId, uint32_t lock, uint32_t extraInfo,
                    SettObject &obj);
  // 148: the new object's id is the caller's (kNoId is refused with
  // kErrInvalidArgument); the site sent is siteId.
  Status CreateSiteObj(uint32_t unlock, uint32_t siteId, uint32_t id, SettObject &obj);
  // 150: sendUnlock 0 keeps the lock.
  Status UpdateSiteObj(uint32_t id, SettObject &obj, uint32_t sendUnlock);
  Status SiteObjExists(uint32_t siteId, uint32_t id, uint32_t &found);             // 152
  Status LockSiteObj(uint32_t id, uint32_t siteId);                                 // 160
  Status UnlockSiteObj(uint32_t id, uint32_t siteId);                               // 154
  Status GetSiteObjLockOwner(uint32_t id, uint32_t siteId, std::string &owner);     // 156
  // 158: locked is always written: true when someone else holds the lock.
  Status IsSiteObjLocked(uint32_t id, uint32_t siteId, bool &locked);

 private:
  Session &m_session;
};

}  // namespace qzsett
