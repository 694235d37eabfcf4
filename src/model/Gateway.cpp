/*
 * Reads and writes gateway settings and their certificate settings through the exchange helpers.
 * CGatewayInfo::Exchange handles its keys in a fixed order and keeps the certificate fields in a
 * CertSettings block of their own. On reading, it trims a prefix length off the IPv4 bind address.
 * When no request file location was stored, it also looks on disk for a pending certificate
 * request. FindCertificateRequest builds that request's path from an expandable app-data folder,
 * the component name and the object id.
 */
#include "model/Gateway.h"

#include <string>

#include "platform/FileAttributes.h"
#include "platform/Files.h"
#include "platform/TextConv.h"
#include "support/Paths.h"

namespace qz::model {

namespace {

// These are the space character plus the range \t to \r, the same six characters as isspace in the
// C locale.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// "192.168.1.5 /16" reads as "192.168.1.5"; text without "/" stays.
void DropPrefixLength(std::u16string &address) {
  const size_t slash = address.find(u'/');
  if (slash == std::u16string::npos) return;
  size_t begin = 0;
  size_t end = slash;
  while (begin < end && IsSpace(address[begin])) ++begin;
  while (end > begin && IsSpace(address[end - 1])) --end;
  address = address.substr(begin, end - begin);
}

}  // namespace

bool FindCertificateRequest(const char *component, int32_t id, std::u16string &path) {
  // The platform's separator stands where the stored form has a backslash.
  const std::u16string separator(1, char16_t(qz::kPathSeparator));
  // For component "Gateways" and id 7, the text is %QzCommAppData%, Gateways and 7 joined by the
  // separator. The id is printed in decimal, so -1 becomes "-1".
  const std::u16string folderText = u"%QzCommAppData%" + separator + qz::Utf8ToUtf16(component) +
                                    separator + qz::Utf8ToUtf16(std::to_string(id));
  std::u16string folder;
  // A zero result from ExpandPath counts as failure. path is left untouched on every false return.
  if (qz::ExpandPath(folderText, folder) == 0) return false;
  const std::u16string file = folder + separator + u"Temp" + separator + u"CertificateRequest.csr";
  // PathExists takes UTF-8, so the wide path is converted back.
  if (!qz::PathExists(qz::Utf16ToUtf8(file))) return false;
  path = file;
  return true;
}

bool CCertificateSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Every default is 0 or empty, so ModeWriteChanged writes only the fields that were set.
  ExchangeUInt32(set, mode, "CertKeysize", m_keySize, 0);
  ExchangeString(set, mode, "CertCountryCode", m_countryCode, u"");
  ExchangeString(set, mode, "CertState", m_state, u"");
  ExchangeString(set, mode, "CertCity", m_city, u"");
  ExchangeString(set, mode, "CertOrganisation", m_organisation, u"");
  ExchangeString(set, mode, "CertOrgUnit", m_orgUnit, u"");
  ExchangeString(set, mode, "CertEMail", m_email, u"");
  ExchangeString(set, mode, "CertCommonName", m_commonName, u"");
  ExchangeString(set, mode, "CertFileLocation", m_certFileLocation, u"");
  ExchangeString(set, mode, "ReqFileLocation", m_reqFileLocation, u"");
  return true;
}

CGatewayInfo::CGatewayInfo(std::u16string serverName) {
  m_name = std::move(serverName);
  m_enabled = 0;  // a new gateway starts disabled
  // This entry matches the "localhost:81" default passed for CGW_HTTPs in Exchange.
  m_httpTargets.AddServer(u"localhost", 81);
}

bool CGatewayInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode, uint32_t exchangeFlag) {
  ExchangeServer(set, mode, "Server");
  ExchangeUInt32(set, mode, "IPVer", m_ipVer, 0);
  ExchangeUInt32(set, mode, "RanID", m_ranId, 0xFFFFFFFF);
  ExchangeUInt32(set, mode, "SettingVer", m_settingVer, 1);
  ExchangeUInt32(set, mode, "FwGWID", m_fwGwId, 0xFFFFFFFF);
  ExchangeServerList(m_gatewayIPs, set, mode, nullptr, nullptr, "CGW_IPs", 81, u"");
  ExchangeUInt32(set, mode, "ProxyPort", m_proxyPort, 80);
  ExchangeUInt32(set, mode, "SSLPort", m_sslPort, 443);
  ExchangeUInt32(set, mode, "RDPPort", m_rdpPort, 3389);
  ExchangeUInt32(set, mode, "HTML5Port", m_html5Port, 20020);
  ExchangeUInt32(set, mode, "UseRDP", m_useRdp, 0);
  ExchangeUInt32(set, mode, "UseSSL", m_useSsl, 0);
  ExchangeUInt32(set, mode, "UseGW", m_useGw, 1);
  ExchangeUInt32(set, mode, "UseHTML5", m_useHtml5, 0);
  // A nonzero exchangeFlag pins UseCMP to 0. Reading ignores the stored value, and writing stores
  // 0 in every writing mode.
  if (exchangeFlag == 0)
    ExchangeUInt32(set, mode, "UseCMP", m_useCmp, 1);
  else if (IsReading(mode))
    m_useCmp = 0;
  else
    PropertySets::SetUInt32(set, "UseCMP", 0);
  ExchangeUInt32(set, mode, "Broadcast", m_broadcast, 1);
  ExchangeUInt32(set, mode, "RDPUDP", m_rdpUdp, 1);
  ExchangeUInt32(set, mode, "MinSSLVer", m_minSslVer, 2);
  ExchangeUInt32(set, mode, "SSLStrong", m_sslStrong, 0);
  ExchangeString(set, mode, "StrongStr", m_strongStr, u"");
  ExchangeString(set, mode, "PrivateKeyFile", m_privateKeyFile, u"");
  ExchangeString(set, mode, "CertificateFile", m_certificateFile, u"");
  ExchangeString(set, mode, "CertRequestFile", m_certRequestFile, u"");
  ExchangeUInt32(set, mode, "DOSPro", m_dosProtection, 1);
  ExchangeUInt32(set, mode, "SupportWyse", m_supportWyse, 1);
  ExchangeUInt32(set, mode, "ProxyMode", m_proxyMode, 0);
  ExchangeUInt32(set, mode, "SecMode", m_secMode, 0);
  ExchangeStringList(set, mode, "MACAllowExcept", m_macAllowExcept, u";");
  ExchangeStringList(set, mode, "MACAllowOnly", m_macAllowOnly, u";");
  ExchangeServerList(m_httpTargets, set, mode, "ProxyHTTP", "ProxyHTTPPort", "CGW_HTTPs", 81,
                     u"localhost:81");
  ExchangeServerList(m_forwardGateways, set, mode, nullptr, nullptr, "CGW_FGWs", 80, u"");
  ExchangeUInt32(set, mode, "SSLSettMonitor", m_sslSettMonitor, 0);
  ExchangeIPPortArray(m_slowConnIPs, set, mode, "GWSlowConnIPs");
  ExchangeIPPortArray(m_slowConnIPsV6, set, mode, "GWSlowConnIPsV6");
  ExchangeString(set, mode, "GWBindAddress", m_bindAddress, u"");
  ExchangeString(set, mode, "GWBindAddressV6", m_bindAddressV6, u"");
  // This runs after the read, and only the IPv4 bind address is trimmed.
  if (IsReading(mode)) DropPrefixLength(m_bindAddress);
  // An absent CertSettings block reads as all defaults, so m_reqFileLocation ends up empty and the
  // lookup below runs.
  ExchangeBlockOrDefaults(set, mode, "CertSettings", m_certSettings);
  // The lookup uses the gateway's m_id under the Gateways folder. A found file sets both the
  // certificate's request location and m_certRequestFile; otherwise both keep what was read.
  if (IsReading(mode) && m_certSettings.m_reqFileLocation.empty()) {
    std::u16string request;
    if (FindCertificateRequest("Gateways", m_id, request)) {
      m_certSettings.m_reqFileLocation = request;
      m_certRequestFile = request;
    }
  }
  return true;
}

}  // namespace qz::model
