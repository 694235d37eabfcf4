// Catalogue group "sites and backups, files". What the numbered commands do
// is the service's business; the client sends and reads exactly these values.
#pragma once

#include <cstdint>
#include <string>

#include "client/SettingsSession.h"

namespace qz::client::catalogue {

class SiteCommands {
 public:
  explicit SiteCommands(SettingsSession &session) : m_session(session) {}

  bool SiteCmd102(uint32_t id, uint32_t backupId);  // 102
  bool SiteCmd104(uint32_t id);                     // 104
  // 126: backupIds and backupNames are texts of the caller's making.
  bool SiteCmd126(uint32_t siteId, const std::u16string &siteName, const std::u16string &backupIds,
                  const std::u16string &backupNames, uint32_t &ret);
  bool IsSiteInUse(uint32_t siteId, uint32_t &ret);                                  // 128
  bool SiteCmd130(uint32_t backupId, uint32_t &ret);                                 // 130
  bool SiteCmd631(uint32_t siteId);                                                  // 631
  bool CheckFiles(uint32_t id, const std::u16string &location, uint32_t &filesPres);  // 98
  bool ObjCmd100(uint32_t id, uint32_t &ret);                                        // 100

 private:
  SettingsSession &m_session;
};

}  // namespace qz::client::catalogue
