/*
 * Exchanges the load balancer's settings, its SSL front end and the HTML5 client's look with
 * property sets. Reading and writing use different shapes. Reading takes the main keys from a
 * nested "HALB" set and the gateway, SSL and client-manager blocks from sets inside it. Writing
 * puts the main keys straight into the given set and the blocks beside them, each stored only when
 * it holds something. The SSL block also reads its gateway list from a nested "SSL_GWConfig" set,
 * and fills in a found certificate request when none is recorded.
 */
#include "model/HaLoadBalancer.h"

#include <string>

#include "model/Aes.h"

namespace qz::model {

using PropertySets::CPropertySet;

// The images belong to the HTML5 client, not to this library, and their
// digests were not available when this was written: the defaults are empty
// until they are filled in here.
const char16_t kDefaultLogoMD5[] = u"";
const char16_t kDefaultMainImgMD5[] = u"";
const char16_t kDefaultAboutImgMD5[] = u"";
const char16_t kDefaultTabImgMD5[] = u"";

namespace {

// As ExchangeUInt32, except that reading a signed value leaves the field as
// it was instead of taking its bit pattern.
void ExchangeUInt32KeepSigned(CPropertySetPtr &set, ExchangeMode mode, const char *key,
                              uint32_t &field, uint32_t def) {
  // Only a stored int32 is skipped; a null set or a value of any other type falls through to
  // ExchangeUInt32.
  if (IsReading(mode) && set && set->GetType(key) == PropertySets::PS_TYPE_INT32) return;
  ExchangeUInt32(set, mode, key, field, def);
}

// The nested set under key, or an empty one when it is absent or not a set.
CPropertySetPtr NestedOrEmpty(const CPropertySetPtr &set, const char *key) {
  CPropertySetPtr nested;
  if (!set || !set->GetPropertySet(key, nested)) nested = CPropertySet::Create();
  return nested;
}

void StoreIfNotEmpty(CPropertySetPtr &set, const char *key, const CPropertySetPtr &nested) {
  // An empty block is not written, and set is created only when there is something to put into it.
  if (nested->Empty()) return;
  PropertySets::EnsureSet(set);
  set->SetPropertySet(key, nested);
}

}  // namespace

bool CHALBSSLConfig::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CPropertySetPtr gateways;
  if (IsReading(mode)) {
    // Reading only: here the gateway block comes first, while on writing it is built after the
    // other keys and stored beside them.
    gateways = NestedOrEmpty(set, "SSL_GWConfig");
    ExchangeUInt32KeepSigned(gateways, mode, "GWSSLPort", m_gwSslPort, 443);
    ExchangeHostPortMap(gateways, mode, "Gateways", m_gateways);
  }
  ExchangeUInt32(set, mode, "SSLStrong", m_sslStrong, 0);
  ExchangeUInt32(set, mode, "HALBID", m_halbId, 0);
  ExchangeUInt32(set, mode, "MinSSLVer", m_minSslVer, 2);
  ExchangeUInt32(set, mode, "SSLStrong", m_sslStrong, 0);  // twice, as the stored form has it
  ExchangeString(set, mode, "StrongStr", m_strongStr, u"");
  ExchangeString(set, mode, "PrivateKeyFile", m_privateKeyFile, u"");
  ExchangeString(set, mode, "CertificateFile", m_certificateFile, u"");
  ExchangeString(set, mode, "CertRequestFile", m_certRequestFile, u"");
  ExchangeUInt32(set, mode, "SSLMode", m_sslMode, 1);
  ExchangeBlockOrDefaults(set, mode, "CertSettings", m_certSettings);
  // The request path is looked up only while reading and only when the block names none; both
  // fields then get the found path. Example: with m_halbId 3 the search is for
  // HALB/3/Temp/CertificateRequest.csr in the working folder.
  if (IsReading(mode)) {
    std::u16string request;
    if (m_certSettings.m_reqFileLocation.empty() &&
        FindCertificateRequest("HALB", static_cast<int32_t>(m_halbId), request)) {
      m_certSettings.m_reqFileLocation = request;
      m_certRequestFile = request;
    }
    return true;
  }
  // Built fresh on each write and stored only if the exchanges put something into it.
  gateways = CPropertySet::Create();
  ExchangeUInt32(gateways, mode, "GWSSLPort", m_gwSslPort, 443);
  ExchangeHostPortMap(gateways, mode, "Gateways", m_gateways);
  StoreIfNotEmpty(set, "SSL_GWConfig", gateways);
  return true;
}

void CHALBSettings::ExchangeMainKeys(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "EnableHALB", m_enable, 0);
  ExchangeUInt32(set, mode, "IPVersion", m_ipVersion, 0);
  ExchangeString(set, mode, "VirtualIP", m_virtualIp, u"");
  ExchangeString(set, mode, "SubNetMask", m_subnetMask, u"");
  ExchangeString(set, mode, "VirtualIPV6", m_virtualIpV6, u"");
  ExchangeUInt32(set, mode, "Prefix", m_prefix, 64);
  ExchangeUInt32(set, mode, "EnableLBGW", m_enableLbGw, 0);
  ExchangeUInt32(set, mode, "EnableLBSSL", m_enableLbSsl, 0);
  ExchangeUInt32(set, mode, "EnableCM", m_enableCm, 0);
  ExchangeUInt32(set, mode, "EnableUDPTunneling", m_enableUdpTunneling, 1);
  ExchangeUInt32(set, mode, "MaxSessions", m_maxSessions, 2000);
  ExchangeUInt32(set, mode, "SettingsID", m_settingsId, 0);
  ExchangeStringList(set, mode, "DevicesIP", m_devicesIp, u",");
  // Reading and writing go through separate AES helpers that share the value and size key names.
  if (IsReading(mode))
    ReadAesPassword(set, m_password, "Password", "HALBWBuffSize", true);
  else
    WriteAesPassword(set, mode, m_password, "Password", "HALBWBuffSize");
}

bool CHALBSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  if (IsReading(mode)) {
    // Stored one level deeper than written: the service wraps it in "HALB".
    CPropertySetPtr halb = NestedOrEmpty(set, "HALB");
    // Each block is looked up inside "HALB", so a missing block reads as empty instead of failing.
    CPropertySetPtr gw = NestedOrEmpty(halb, "GWConfig");
    CPropertySetPtr ssl = NestedOrEmpty(halb, "SSLConfig");
    CPropertySetPtr cm = NestedOrEmpty(halb, "CMConfig");
    ExchangeUInt32KeepSigned(gw, mode, "GWPort", m_gwPort, 80);
    ExchangeHostPortMap(gw, mode, "Gateways", m_gateways);
    m_ssl.Exchange(ssl, mode);
    ExchangeHostPortMap(cm, mode, "ClientManagerGWs", m_clientManagerGateways);
    ExchangeMainKeys(halb, mode);
    return true;
  }
  // Writing puts the main keys into set itself, not under "HALB", and returns true whatever the
  // nested exchanges report.
  ExchangeMainKeys(set, mode);
  CPropertySetPtr gw = CPropertySet::Create();
  ExchangeUInt32(gw, mode, "GWPort", m_gwPort, 80);
  ExchangeHostPortMap(gw, mode, "Gateways", m_gateways);
  CPropertySetPtr ssl = CPropertySet::Create();
  m_ssl.Exchange(ssl, mode);
  CPropertySetPtr cm = CPropertySet::Create();
  ExchangeHostPortMap(cm, mode, "ClientManagerGWs", m_clientManagerGateways);
  StoreIfNotEmpty(set, "GWConfig", gw);
  StoreIfNotEmpty(set, "SSLConfig", ssl);
  StoreIfNotEmpty(set, "CMConfig", cm);
  return true;
}

bool CHTML5UISettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // The keys are HTML5COL_0 and HTML5COL_1, each defaulting to the matching entry of
  // kDefaultColours.
  for (int i = 0; i < 2; ++i) {
    const std::string key = "HTML5COL_" + std::to_string(i);
    ExchangeUInt32KeepSigned(set, mode, key.c_str(), m_colours[i], kDefaultColours[i]);
  }
  ExchangeUInt32KeepSigned(set, mode, "RepHTML5UI", m_repHtml5Ui, 1);
  ExchangeString(set, mode, "LogoMD5", m_logoMd5, kDefaultLogoMD5);
  ExchangeString(set, mode, "MainImgMD5", m_mainImgMd5, kDefaultMainImgMD5);
  ExchangeString(set, mode, "AboutImgMD5", m_aboutImgMd5, kDefaultAboutImgMD5);
  ExchangeString(set, mode, "TabImgMD5", m_tabImgMd5, kDefaultTabImgMD5);
  // %logo% is kept as text here; nothing in this code replaces it.
  ExchangeString(set, mode, "WelcomeMsg", m_welcomeMsg, u"Welcome to %logo% HTML5 Gateway");
  ExchangeString(set, mode, "HTMLGatewayName", m_gatewayName, u"Vello HTML5 Gateway");
  ExchangeUInt32KeepSigned(set, mode, "Theme", m_theme, 1);
  return true;
}

}  // namespace qz::model
