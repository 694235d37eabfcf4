// Group "objects kept per site" (table 43) of the command catalogue (rules:
// qzsett/Catalogue.h). An object is named by its site and its id; the
// create and the update take the site from the object.
#pragma once

#include <cstdint>
#include <string>

#include "qzsett/Export.h"
#include "qzsett/Options.h"
#include "qzsett/Records.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API SiteObjectCommands {
 public:
  explicit SiteObjectCommands(Session &session) : m_session(session) {}

  // 146, options lock and withAudit. Without lock an object of an
  // enumerated table 43 comes from the cache, once.
  Status GetSiteObj(uint32_t siteId, uint32_t id, const GetOptions &options, SettObject *obj);
  // 148, options id (required: kNoId is refused with kErrInvalidArgument)
  // and keepLocked; the object's site is obj.SiteID. *audit as for
  // ObjectCommands::CreateObj.
  Status CreateSiteObj(const SettObject &obj, const CreateOptions &options, Audit *audit);
  // 150, option keepLocked: the object with its audit (its site is
  // obj.SiteID). *audit as for ObjectCommands::UpdateObj.
  Status UpdateSiteObj(uint32_t id, const SettObject &obj, const UpdateOptions &options,
                       Audit *audit);
  Status SiteObjExists(uint32_t siteId, uint32_t id, bool *found);               // 152: "Found"
  Status LockSiteObj(uint32_t siteId, uint32_t id);                              // 160
  Status UnlockSiteObj(uint32_t siteId, uint32_t id);                            // 154
  Status GetSiteObjLockOwner(uint32_t siteId, uint32_t id, std::string *owner);  // 156
  // 158: *locked is true when someone else holds the lock.
  Status IsSiteObjLocked(uint32_t siteId, uint32_t id, bool *locked);

 private:
  Session &m_session;
};

}  // namespace qzsett
