#include "qzsett/SiteCommands.h"

#include "client/catalogue/SiteCommands.h"
#include "cppapi/Internal.h"

namespace qzsett {

using detail::Call;
using detail::Wide;
using Commands = qz::client::catalogue::SiteCommands;

Status SiteCommands::SiteCmd102(uint32_t id, uint32_t backupId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SiteCmd102(id, backupId); });
}

Status SiteCommands::SiteCmd104(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SiteCmd104(id); });
}

Status SiteCommands::SiteCmd126(uint32_t siteId, const std::string &siteName, const std::string &backupIds,
                                const std::string &backupNames, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return Commands(s).SiteCmd126(siteId, Wide(siteName), Wide(backupIds), Wide(backupNames), ret);
  });
}

Status SiteCommands::IsSiteInUse(uint32_t siteId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).IsSiteInUse(siteId, ret); });
}

Status SiteCommands::SiteCmd130(uint32_t backupId, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SiteCmd130(backupId, ret); });
}

Status SiteCommands::SiteCmd631(uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).SiteCmd631(siteId); });
}

Status SiteCommands::CheckFiles(uint32_t id, const std::string &location, uint32_t &filesPres) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).CheckFiles(id, Wide(location), filesPres); });
}

Status SiteCommands::ObjCmd100(uint32_t id, uint32_t &ret) {
  return Call(m_session, [&](SettingsSession &s) { return Commands(s).ObjCmd100(id, ret); });
}

}  // namespace qzsett
