// Gateway settings: listeners, forwarding, MAC filtering, slow-connection
// lists, and the certificate request data of the SSL listener (shared with
// the SSL block of the high-availability load balancer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AddressLists.h"
#include "model/Exchange.h"
#include "model/Servers.h"

namespace qz::model {

class CCertificateSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_keySize = 0;
  std::u16string m_countryCode;
  std::u16string m_state;
  std::u16string m_city;
  std::u16string m_organisation;
  std::u16string m_orgUnit;
  std::u16string m_email;
  std::u16string m_commonName;
  std::u16string m_certFileLocation;
  std::u16string m_reqFileLocation;
};

// The certificate request a component left in its working folder:
// "%QzCommAppData%/<component>/<id>/Temp/CertificateRequest.csr", expanded.
// False, with path untouched, when the folder cannot be expanded or the file
// does not exist.
bool FindCertificateRequest(const char *component, int32_t id, std::u16string &path);

class CGatewayInfo : public CGenericServer {
 public:
  explicit CGatewayInfo(std::u16string serverName = {});

  // With exchangeFlag not 0, "UseCMP" is forced to 0 both ways.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode, uint32_t exchangeFlag = 0);

  uint32_t m_ipVer = 0;
  uint32_t m_ranId = 0xFFFFFFFF;  // none
  uint32_t m_settingVer = 1;
  uint32_t m_fwGwId = 0xFFFFFFFF;  // none
  CServerArray m_gatewayIPs;
  uint32_t m_proxyPort = 80;
  uint32_t m_sslPort = 443;
  uint32_t m_rdpPort = 3389;
  uint32_t m_html5Port = 20020;
  uint32_t m_useRdp = 0;
  uint32_t m_useSsl = 0;
  uint32_t m_useGw = 1;
  uint32_t m_useHtml5 = 0;
  uint32_t m_useCmp = 1;
  uint32_t m_broadcast = 1;
  uint32_t m_rdpUdp = 1;
  uint32_t m_minSslVer = 2;
  uint32_t m_sslStrong = 0;
  std::u16string m_strongStr;
  std::u16string m_privateKeyFile;
  std::u16string m_certificateFile;
  std::u16string m_certRequestFile;
  uint32_t m_dosProtection = 1;
  uint32_t m_supportWyse = 1;
  uint32_t m_proxyMode = 0;
  uint32_t m_secMode = 0;
  std::vector<std::u16string> m_macAllowExcept;
  std::vector<std::u16string> m_macAllowOnly;
  CServerArray m_httpTargets;  // starts as localhost:81
  CServerArray m_forwardGateways;
  uint32_t m_sslSettMonitor = 0;
  CIPPortArray m_slowConnIPs;
  CIPPortArray m_slowConnIPsV6;
  std::u16string m_bindAddress;
  std::u16string m_bindAddressV6;
  CCertificateSettings m_certSettings;
};

}  // namespace qz::model
