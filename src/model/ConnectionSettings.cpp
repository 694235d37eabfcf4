/*
 * Exchanges the connection and load-balancer settings with property sets. A new connection
 * settings object starts with the machine's domain, queried once per process. It also gets one
 * application-list entry per client platform, whose keys and build default come from a fixed
 * table. Second-level authentication is exchanged as a nested set under "SecLevAuth". Reading
 * load-balancer settings resets every field to its default except the CPU exclude list.
 */
#include "model/ConnectionSettings.h"

#include "platform/Environment.h"
#include "platform/Folders.h"
#include "platform/TextConv.h"

namespace qz::model {

using PropertySets::CPropertySet;

namespace {

// The primary domain as this platform knows it: the DNS domain of the
// machine's name. There is no workgroup here, so a name always counts as a domain.
PrimaryDomainInfo QueryPrimaryDomain() {
  PrimaryDomainInfo info;
  const std::string domain = qz::PrimaryDomainName();
  info.queried = true;
  info.name = qz::Utf8ToUtf16(domain);
  // A non-empty domain name counts as having a SID, so MachineDomainText returns it without the
  // computer name.
  info.hasSid = !domain.empty();
  return info;
}

std::u16string ComputerNameVariable() {
  std::string value;
  // An unset COMPUTERNAME variable gives empty text.
  return qz::GetEnvironmentText("COMPUTERNAME", value) ? qz::Utf8ToUtf16(value) : std::u16string();
}

std::vector<CConnectionSettings::AppListAccess> DefaultAppLists() {
  // Each row holds allowKey, buildKey, defaultBuild, allow and build. Every entry starts allowed,
  // with build equal to its own default.
  return {
      {"AllowAppLstWeb", "BuildAppLstWeb", 527, 1, 527},
      {"AllowAppLstWin", "BuildAppLstWin", 504, 1, 504},
      {"AllowAppLstJava", "BuildAppLstJava", 827, 1, 827},
      {"AllowAppLstDroid", "BuildAppLstDroid", 1188, 1, 1188},
      {"AllowAppLstIOS", "BuildAppLstIOS", 1188, 1, 1188},
      {"AllowAppLstLinux", "BuildAppLstLinux", 1188, 1, 1188},
      {"AllowAppLstMAC", "BuildAppLstMAC", 827, 1, 827},
      {"AllowAppLstHTML5", "BuildAppLstHTML5", 827, 1, 827},
      {"AllowAppLstBlackberry", "BuildAppLstBlackberry", 827, 1, 827},
      {"AllowAppLstWyse", "BuildAppLstWyse", 827, 1, 827},
      {"AllowAppLstQzOS", "BuildAppLstQzOS", 827, 1, 827},
      {"AllowAppLstWinPhone", "BuildAppLstWinPhone", 827, 1, 827},
      {"AllowAppLstChromeApp", "BuildAppLstChromeApp", 827, 1, 827},
  };
}

}  // namespace

std::u16string MachineDomainText(const PrimaryDomainInfo &info,
                                 const std::u16string &computerName) {
  if (!info.queried || info.name.empty()) return {};
  if (info.hasSid) return info.name;
  // Example: a workgroup "WG" on computer "PC1" gives "WG/PC1".
  return info.name + u"/" + computerName;  // a workgroup
}

const std::u16string &CachedMachineDomain() {
  // A function-local static is initialised exactly once, whatever the threads.
  static const std::u16string domain =
      MachineDomainText(QueryPrimaryDomain(), ComputerNameVariable());
  return domain;
}

CConnectionSettings::CConnectionSettings()
    : m_domain(CachedMachineDomain()), m_appLists(DefaultAppLists()) {}

bool CConnectionSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "FarmName", m_farmName, u"");
  ExchangeUInt32(set, mode, "RepAuth", m_repAuth, 1);
  ExchangeUInt32(set, mode, "Authentication", m_authentication, 1);
  ExchangeUInt32(set, mode, "Auth_type", m_authType, 0);
  ExchangeString(set, mode, "Domain", m_domain, u"");
  ExchangeUInt32(set, mode, "AllDomains", m_allDomains, 1);
  ExchangeUInt32(set, mode, "UserDomain", m_userDomain, 1);
  ExchangeUInt32(set, mode, "CahcedSessionTimeout", m_cachedSessionTimeout, 5400);
  ExchangeUInt32(set, mode, "SessionIdleTimeout", m_sessionIdleTimeout, 60);
  ExchangeUInt32(set, mode, "ForceNetBIOS", m_forceNetBIOS, 1);
  ExchangeUInt32(set, mode, "ControllerTimeout", m_controllerTimeout, 3);
  ExchangeUInt32(set, mode, "RepPubListing", m_repPubListing, 1);
  ExchangeUInt32(set, mode, "AllowAppLstSpec", m_allowAppLstSpec, 0);
  for (AppListAccess &platform : m_appLists) {
    ExchangeUInt32(set, mode, platform.allowKey, platform.allow, 1);
    // The build default is per platform, so reading an absent key restores that platform's value
    // from the table.
    ExchangeUInt32(set, mode, platform.buildKey, platform.build, platform.defaultBuild);
  }
  ExchangeUInt32(set, mode, "Rep2ndLvlAuth", m_rep2ndLvlAuth, 1);
  if (IsReading(mode)) {
    CPropertySetPtr nested;
    // A missing nested set is replaced by an empty one. The second-level settings then still run
    // their read instead of being left as they were.
    if (!set || !set->GetPropertySet("SecLevAuth", nested)) nested = CPropertySet::Create();
    m_secLevAuth.Exchange(nested, mode);
  } else {
    CPropertySetPtr nested = CPropertySet::Create();
    m_secLevAuth.Exchange(nested, mode);
    // The nested set is attached only when it received values, so otherwise nothing is written
    // under "SecLevAuth".
    if (!nested->Empty()) {
      PropertySets::EnsureSet(set);
      set->SetPropertySet("SecLevAuth", nested);
    }
  }
  return true;
}

bool CLoadBalancerSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    // Everything except the exclude list goes back to its default before reading. The list is
    // moved out before the reset and moved back after it.
    std::vector<std::u16string> keep = std::move(m_cpuExcludeList);
    *this = CLoadBalancerSettings();
    m_cpuExcludeList = std::move(keep);
  }
  ExchangeUInt32(set, mode, "RepLB", m_repLB, 1);
  ExchangeUInt32(set, mode, "Method", m_method, 0);
  ExchangeUInt32(set, mode, "TrigValue", m_trigValue, 95);
  // Example: a stored 150 reads as 150, then becomes 95.
  if (m_trigValue > 100) m_trigValue = 95;  // after writing: the stored value stays as it was
  ExchangeStringList(set, mode, "CPUExcludeList", m_cpuExcludeList, u"*");
  ExchangeUInt32(set, mode, "SessionsCounter", m_sessionsCounter, 1);
  ExchangeUInt32(set, mode, "MemoryCounter", m_memoryCounter, 1);
  ExchangeUInt32(set, mode, "CPUCounter", m_cpuCounter, 1);
  ExchangeUInt32(set, mode, "ReconnectDisconnect", m_reconnectDisconnect, 1);
  ExchangeUInt32(set, mode, "ReconnectUsingIPOnly", m_reconnectUsingIPOnly, 0);
  ExchangeUInt32(set, mode, "ReconnectUser", m_reconnectUser, 0);
  ExchangeUInt32(set, mode, "DisableRDSLB", m_disableRDSLB, 0);
  ExchangeUInt32(set, mode, "DeadTimeout", m_deadTimeout, 30);
  ExchangeUInt32(set, mode, "ConnReqMax", m_connReqMax, 10);
  ExchangeUInt32(set, mode, "RefreshTimeout", m_refreshTimeout, 3);
  return true;
}

}  // namespace qz::model
