// Reporting to the farm's reporting database, and the administrator accounts
// of the management console with their rights.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

// Written under "RprtngQz" of CReportingSettings.
struct ReportingServer {
  ReportingServer();
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string server = u"[enter.hostname]";  // a placeholder to overwrite
  uint32_t port = 30008;
  std::u16string userName = u"velloreportingview";
  std::string password;  // clear narrow text; the configured reporting password
  uint32_t useCred = 1;
  uint32_t trackSessions = 1;
  uint32_t trackServers = 1;
  uint32_t trackSessionTime = 15724800;  // 182 days
  uint32_t trackServerTime = 2419200;    // 28 days
  uint32_t deltaCpu = 10;
  uint32_t deltaMemory = 10;
};

class CReportingSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_reportingType = 0;
  ReportingServer m_server;
};

class CPermissionSettings {
 public:
  virtual ~CPermissionSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_full = 1;
  uint32_t m_farm = 1;
  uint32_t m_publishing = 1;
  uint32_t m_connection = 1;
  uint32_t m_siteInfo = 1;
  uint32_t m_reporting = 1;
  uint32_t m_clientManagement = 1;
  uint32_t m_sessionsManagement = 1;
  uint32_t m_allSites = 1;
  std::vector<uint32_t> m_sites;
};

class CAdminSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_sid;
  uint32_t m_enabled = 1;
  std::u16string m_adminName;
  std::u16string m_email;
  std::u16string m_mobile;
  uint32_t m_notifySystem = 1;
  CPermissionSettings m_permissions;
};

}  // namespace qz::model
