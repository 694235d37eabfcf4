#include "qzsett/SiteCommands.h"

#include "cppapi/CommandExchange.h"

namespace qzsett {

using detail::Call;
using detail::ReadU32;
using detail::Request;
using detail::Run;

namespace {

bool Send(SettingsSession &session, const Request &request, uint16_t command) {
  CPropertySetPtr reply;
  return Run(session, request, command, reply);
}

// One u32 out, one u32 "Ret" back.
bool OneValueRet(SettingsSession &session, uint16_t command, const char *key, uint32_t value,
                 uint32_t *ret) {
  Request request;
  request.U32(key, value);
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

}  // namespace

Status SiteCommands::SiteCmd102(uint32_t id, uint32_t backupId) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id).U32("BackupID", backupId);
    return Send(s, request, qz::REMOTESETT_CMD_SITECMD102);
  });
}

Status SiteCommands::SiteCmd104(uint32_t id) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id);
    return Send(s, request, qz::REMOTESETT_CMD_SITECMD104);
  });
}

Status SiteCommands::SiteCmd126(uint32_t siteId, const std::string &siteName,
                                const std::string &backupIds, const std::string &backupNames,
                                uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId)
        .Text("SiteName", siteName)
        .Text("BackupIDs", backupIds)
        .Text("BackupNames", backupNames);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_SITECMD126, reply)) return false;
    ReadU32(reply, "Ret", ret);
    return true;
  });
}

Status SiteCommands::IsSiteInUse(uint32_t siteId, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return OneValueRet(s, qz::REMOTESETT_CMD_ISSITEINUSE, "SiteID", siteId, ret);
  });
}

Status SiteCommands::SiteCmd130(uint32_t backupId, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return OneValueRet(s, qz::REMOTESETT_CMD_SITECMD130, "BackupID", backupId, ret);
  });
}

Status SiteCommands::SiteCmd631(uint32_t siteId) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("SiteID", siteId);
    return Send(s, request, qz::REMOTESETT_CMD_SITECMD631);
  });
}

Status SiteCommands::CheckFiles(uint32_t id, const std::string &location, uint32_t *filesPres) {
  return Call(m_session, [&](SettingsSession &s) {
    Request request;
    request.U32("ID", id).Text("Location", location);
    CPropertySetPtr reply;
    if (!Run(s, request, qz::REMOTESETT_CMD_CHECKFILES, reply)) return false;
    ReadU32(reply, "FilesPres", filesPres);
    return true;
  });
}

Status SiteCommands::ObjCmd100(uint32_t id, uint32_t *ret) {
  return Call(m_session, [&](SettingsSession &s) {
    return OneValueRet(s, qz::REMOTESETT_CMD_OBJCMD100, "ID", id, ret);
  });
}

}  // namespace qzsett
