// Second-level authentication: the method, the exceptions for which it is
// skipped, and one settings block per provider.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AddressLists.h"
#include "model/ClientRules.h"
#include "model/Exchange.h"
#include "model/PubSiteBlocks.h"

namespace qz::model {

class CDeepnetSettings {
 public:
  virtual ~CDeepnetSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_serverPath;
  uint32_t m_ssl = 0;
  std::u16string m_app;
  std::u16string m_appId;
  std::u16string m_defDomain;
  uint32_t m_ctfu = 0;
  uint32_t m_dnType = 0;  // a new object starts at 0; an absent value reads as 1
  uint32_t m_tokenType = 0;
  std::u16string m_dnAgent = u"ASXG";
  uint32_t m_actSMS = 1;
  uint32_t m_actEmail = 1;
};

// Its texts travel as narrow strings.
class CSafenetSettings {
 public:
  CSafenetSettings();
  virtual ~CSafenetSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::string m_serverPath;
  std::string m_webServURL;
  std::string m_usrStre;
  uint32_t m_ctfu = 0;
};

class CRadiusAttrInfo {
 public:
  // Attributes exist only as read from an element set.
  explicit CRadiusAttrInfo(const CPropertySetPtr &set);
  virtual ~CRadiusAttrInfo() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_type = 1;
  uint32_t m_vid = 0;
  std::u16string m_vname;
  uint16_t m_id = 0;
  std::u16string m_value;
  std::u16string m_name;
};

class CRadiusSettings {
 public:
  virtual ~CRadiusSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_server;
  uint32_t m_port = 1812;
  uint32_t m_timeout = 3;
  std::u16string m_secret;  // stored in clear text; never logged
  uint32_t m_pwdEnc = 0;
  uint32_t m_usernameOnly = 0;
  uint32_t m_retries = 3;
  std::vector<CRadiusAttrInfo> m_attributes;  // reading appends

 private:
  void ExchangeAttributes(CPropertySetPtr &set, ExchangeMode mode);
};

class CSecLevAuthSettings {
 public:
  virtual ~CSecLevAuthSettings() = default;
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  CDeepnetSettings m_deepnet;
  CSafenetSettings m_safenet;
  CRadiusSettings m_radius;
  uint32_t m_type = 0;
  uint32_t m_secLevExcl = 0;
  uint32_t m_excGWIPs = 0;
  uint32_t m_excClIPs = 0;
  uint32_t m_excClMAC = 0;
  std::vector<std::u16string> m_excClMACLst;
  std::vector<CUserFilterEntry> m_secLevExclLst;
  std::vector<CIPv4Range> m_excClIPsLst;
  std::vector<CIPv6Range> m_excClIPsv6Lst;
  CServerArray m_excGWIPsLst;
};

}  // namespace qz::model
