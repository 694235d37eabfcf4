// Group "sites and backups, files" of the command catalogue (rules:
// qzsett/Catalogue.h). What the numbered commands do is the service's
// business; these send and read exactly the values named.
#pragma once

#include <cstdint>
#include <string>

#include "qzsett/Export.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

class QZSETT_CPP_API SiteCommands {
 public:
  explicit SiteCommands(Session &session) : m_session(session) {}

  Status SiteCmd102(uint32_t id, uint32_t backupId);  // 102
  Status SiteCmd104(uint32_t id);                     // 104
  // 126: backupIds and backupNames are texts of the caller's making; "Ret".
  Status SiteCmd126(uint32_t siteId, const std::string &siteName, const std::string &backupIds,
                    const std::string &backupNames, uint32_t *ret);
  Status IsSiteInUse(uint32_t siteId, uint32_t *ret);                                // 128: "Ret"
  Status SiteCmd130(uint32_t backupId, uint32_t *ret);                               // 130: "Ret"
  Status SiteCmd631(uint32_t siteId);                                                // 631
  Status CheckFiles(uint32_t id, const std::string &location, uint32_t *filesPres);  // 98
  Status ObjCmd100(uint32_t id, uint32_t *ret);                                      // 100: "Ret"

 private:
  Session &m_session;
};

}  // namespace qzsett
