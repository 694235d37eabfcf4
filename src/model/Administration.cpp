/*
 * Exchanges the reporting-server, reporting, permission and administrator settings with a property
 * set. Each scalar key is read and written with the same default that its field starts with in the
 * class, so reading an absent key gives the value a fresh object holds. Nested objects travel as
 * blocks: the server under "RprtngQz" and the rights under "permissions". Every Exchange returns
 * true whatever its individual steps do.
 */
#include "model/Administration.h"

#include "model/Secrets.h"

namespace qz::model {

// The password starts as the configured reporting password. Exchange uses the same value as its
// default, so a fresh server and one read from an empty set agree.
ReportingServer::ReportingServer() : password(CurrentSecrets().reportingPassword) {}

bool ReportingServer::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "RprtSrv", server, u"[enter.hostname]");
  ExchangeUInt32(set, mode, "RprtPrt", port, 30008);
  ExchangeString(set, mode, "RprtUsername", userName, u"velloreportingview");
  // The database account's password is kept in clear as narrow text.
  ExchangeNarrowString(set, mode, "RprtPassword", password, CurrentSecrets().reportingPassword);
  ExchangeUInt32(set, mode, "UseCred", useCred, 1);
  ExchangeUInt32(set, mode, "TrackSessions", trackSessions, 1);
  ExchangeUInt32(set, mode, "TrackServers", trackServers, 1);
  ExchangeUInt32(set, mode, "TrackSessionTime", trackSessionTime, 15724800);
  ExchangeUInt32(set, mode, "TrackServerTime", trackServerTime, 2419200);
  ExchangeUInt32(set, mode, "DeltaCpu", deltaCpu, 10);
  ExchangeUInt32(set, mode, "DeltaMemory", deltaMemory, 10);
  return true;
}

bool CReportingSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "RprtTyp", m_reportingType, 0);
  ExchangeBlockOrDefaults(set, mode, "RprtngQz", m_server);
  return true;
}

bool CPermissionSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "full", m_full, 1);
  ExchangeUInt32(set, mode, "farm", m_farm, 1);
  ExchangeUInt32(set, mode, "publishing", m_publishing, 1);
  ExchangeUInt32(set, mode, "connection", m_connection, 1);
  ExchangeUInt32(set, mode, "siteinf", m_siteInfo, 1);
  ExchangeUInt32(set, mode, "reporting", m_reporting, 1);
  ExchangeUInt32(set, mode, "client_mgmnt", m_clientManagement, 1);
  ExchangeUInt32(set, mode, "sessions_mgmnt", m_sessionsManagement, 1);
  ExchangeUInt32(set, mode, "allsites", m_allSites, 1);
  // The site list has no default value. It is exchanged as an array of 32-bit numbers under
  // "site".
  ExchangeUInt32Array(set, mode, "site", m_sites);
  return true;
}

bool CAdminSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Reading takes the rights first, writing puts them last.
  if (IsReading(mode)) ExchangeBlockOrDefaults(set, mode, "permissions", m_permissions);
  ExchangeString(set, mode, "SID", m_sid, u"");
  ExchangeUInt32(set, mode, "Enabled", m_enabled, 1);
  ExchangeString(set, mode, "AdminName", m_adminName, u"");
  ExchangeString(set, mode, "Email", m_email, u"");
  ExchangeString(set, mode, "Mobile", m_mobile, u"");
  ExchangeUInt32(set, mode, "NotifySystem", m_notifySystem, 1);
  if (!IsReading(mode)) ExchangeBlockOrDefaults(set, mode, "permissions", m_permissions);
  return true;
}

}  // namespace qz::model
