// How clients connect to the farm (farm name, authentication, time-outs, the
// application list per client platform, second-level authentication) and how
// new sessions are spread over the servers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/SecondLevelAuth.h"

namespace qz::model {

// What the primary-domain query answered.
struct PrimaryDomainInfo {
  bool queried = false;  // false: the query failed
  std::u16string name;
  bool hasSid = false;  // no SID: name is a workgroup
};

// The domain text a new connection settings object starts with: the domain,
// "WORKGROUP/COMPUTER" for a workgroup, or empty.
std::u16string MachineDomainText(const PrimaryDomainInfo &info, const std::u16string &computerName);

// Queried once per process, on first use, from any number of threads.
const std::u16string &CachedMachineDomain();

class CConnectionSettings {
 public:
  CConnectionSettings();
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  // The application list for one client platform.
  struct AppListAccess {
    const char *allowKey;
    const char *buildKey;
    uint32_t defaultBuild;
    uint32_t allow = 1;
    uint32_t build;
  };

  std::u16string m_farmName;
  uint32_t m_repAuth = 1;
  uint32_t m_authentication = 1;
  uint32_t m_authType = 0;
  std::u16string m_domain;  // the machine's domain; an absent value reads as ""
  uint32_t m_allDomains = 1;
  uint32_t m_userDomain = 1;
  uint32_t m_cachedSessionTimeout = 5400;
  uint32_t m_sessionIdleTimeout = 60;
  uint32_t m_forceNetBIOS = 1;
  uint32_t m_controllerTimeout = 3;
  uint32_t m_repPubListing = 1;
  uint32_t m_allowAppLstSpec = 0;
  std::vector<AppListAccess> m_appLists;  // in exchange order
  uint32_t m_rep2ndLvlAuth = 1;
  CSecLevAuthSettings m_secLevAuth;
};

class CLoadBalancerSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_repLB = 1;
  uint32_t m_method = 0;
  uint32_t m_trigValue = 95;  // at most 100
  std::vector<std::u16string> m_cpuExcludeList;
  uint32_t m_sessionsCounter = 1;
  uint32_t m_memoryCounter = 1;
  uint32_t m_cpuCounter = 1;
  uint32_t m_reconnectDisconnect = 1;
  uint32_t m_reconnectUsingIPOnly = 0;
  uint32_t m_reconnectUser = 0;
  uint32_t m_disableRDSLB = 0;
  uint32_t m_deadTimeout = 30;
  uint32_t m_connReqMax = 10;
  uint32_t m_refreshTimeout = 3;
};

}  // namespace qz::model
