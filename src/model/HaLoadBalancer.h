// The high-availability load balancer in front of the gateways, and the look
// of the HTML5 gateway's web client.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"
#include "model/Gateway.h"

namespace qz::model {

// The SSL front end ("SSLConfig"), with the gateways behind it.
class CHALBSSLConfig {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_sslStrong = 0;
  uint32_t m_halbId = 0;  // names the working folder
  uint32_t m_minSslVer = 2;
  std::u16string m_strongStr;
  std::u16string m_privateKeyFile;
  std::u16string m_certificateFile;
  std::u16string m_certRequestFile;
  uint32_t m_sslMode = 1;
  CCertificateSettings m_certSettings;
  uint32_t m_gwSslPort = 443;
  HostPortMap m_gateways;
};

class CHALBSettings {
 public:
  // Writing puts the keys into set; reading takes them from its "HALB" set.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_enable = 0;
  uint32_t m_ipVersion = 0;
  std::u16string m_virtualIp;
  std::u16string m_subnetMask;
  std::u16string m_virtualIpV6;
  uint32_t m_prefix = 64;
  uint32_t m_enableLbGw = 0;
  uint32_t m_enableLbSsl = 0;
  uint32_t m_enableCm = 0;
  uint32_t m_enableUdpTunneling = 1;
  uint32_t m_maxSessions = 2000;
  uint32_t m_settingsId = 0;
  std::vector<std::u16string> m_devicesIp;
  std::u16string m_password;
  uint32_t m_gwPort = 80;
  HostPortMap m_gateways;
  CHALBSSLConfig m_ssl;
  HostPortMap m_clientManagerGateways;

 private:
  void ExchangeMainKeys(CPropertySetPtr &set, ExchangeMode mode);
};

// Digests of the images the HTML5 client ships with, as 32 upper-case hex
// digits. See the .cpp for where they come from.
extern const char16_t kDefaultLogoMD5[];
extern const char16_t kDefaultMainImgMD5[];
extern const char16_t kDefaultAboutImgMD5[];
extern const char16_t kDefaultTabImgMD5[];

class CHTML5UISettings {
 public:
  static constexpr uint32_t kDefaultColours[2] = {0x00DCDCDC, 0};

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_colours[2] = {kDefaultColours[0], kDefaultColours[1]};
  uint32_t m_repHtml5Ui = 1;
  std::u16string m_logoMd5 = kDefaultLogoMD5;
  std::u16string m_mainImgMd5 = kDefaultMainImgMD5;
  std::u16string m_aboutImgMd5 = kDefaultAboutImgMD5;
  std::u16string m_tabImgMd5 = kDefaultTabImgMD5;
  std::u16string m_welcomeMsg = u"Welcome to %logo% HTML5 Gateway";
  std::u16string m_gatewayName = u"Vello HTML5 Gateway";
  uint32_t m_theme = 1;
};

}  // namespace qz::model
