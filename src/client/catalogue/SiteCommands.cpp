/*
 * Sends the site, backup and file commands, each as one request run through the session with Run.
 * The service's answer is read only after success, from "Ret" or "FilesPres", or not at all. Three
 * commands that send one u32 and read "Ret" share one helper and differ only in command number and
 * key.
 */
#include "client/catalogue/SiteCommands.h"

#include "client/catalogue/CommandExchange.h"

namespace qz::client::catalogue {

namespace {

// One u32 out, one u32 "Ret" back.
bool OneValueRet(SettingsSession &session, uint16_t command, const char *key, uint32_t value,
                 uint32_t &ret) {
  // key names the single field ("SiteID", "BackupID" or "ID", depending on the caller). ret stays
  // unchanged when Run fails.
  Request request;
  request.U32(key, value);
  CPropertySetPtr reply;
  if (!Run(session, request, command, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

}  // namespace

// Both values are sent and the reply is not read, so the result is Run's success.
bool SiteCommands::SiteCmd102(uint32_t id, uint32_t backupId) {
  Request request;
  request.U32("ID", id).U32("BackupID", backupId);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_SITECMD102, reply);
}

bool SiteCommands::SiteCmd104(uint32_t id) {
  Request request;
  request.U32("ID", id);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_SITECMD104, reply);
}

bool SiteCommands::SiteCmd126(uint32_t siteId, const std::u16string &siteName,
                              const std::u16string &backupIds, const std::u16string &backupNames,
                              uint32_t &ret) {
  // The two backup texts go out as given; nothing here builds or checks their format.
  Request request;
  request.U32("SiteID", siteId)
      .Text("SiteName", siteName)
      .Text("BackupIDs", backupIds)
      .Text("BackupNames", backupNames);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_SITECMD126, reply)) return false;
  ReadU32(reply, "Ret", ret);
  return true;
}

bool SiteCommands::IsSiteInUse(uint32_t siteId, uint32_t &ret) {
  return OneValueRet(m_session, REMOTESETT_CMD_ISSITEINUSE, "SiteID", siteId, ret);
}

bool SiteCommands::SiteCmd130(uint32_t backupId, uint32_t &ret) {
  return OneValueRet(m_session, REMOTESETT_CMD_SITECMD130, "BackupID", backupId, ret);
}

bool SiteCommands::SiteCmd631(uint32_t siteId) {
  Request request;
  request.U32("SiteID", siteId);
  CPropertySetPtr reply;
  return Run(m_session, request, REMOTESETT_CMD_SITECMD631, reply);
}

bool SiteCommands::CheckFiles(uint32_t id, const std::u16string &location, uint32_t &filesPres) {
  Request request;
  request.U32("ID", id).Text("Location", location);
  CPropertySetPtr reply;
  if (!Run(m_session, request, REMOTESETT_CMD_CHECKFILES, reply)) return false;
  // filesPres is written only on success.
  ReadU32(reply, "FilesPres", filesPres);
  return true;
}

bool SiteCommands::ObjCmd100(uint32_t id, uint32_t &ret) {
  return OneValueRet(m_session, REMOTESETT_CMD_OBJCMD100, "ID", id, ret);
}

}  // namespace qz::client::catalogue
