// Managed Windows devices: the common device record, the settings shared by
// every device and those of a device group.
#pragma once

#include <cstdint>
#include <string>

#include "model/Exchange.h"

namespace qz::model {

class CDeviceSettings {
 public:
  virtual ~CDeviceSettings() = default;
  virtual bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
  // Enabled, identifier, operating system type and the three texts.
  void CopyFrom(const CDeviceSettings &other);

  std::u16string m_hostName;
  std::u16string m_mac;
  uint32_t m_osType = 255;  // unknown until read; an absent value reads as 1
  uint32_t m_enabled = 1;
  std::u16string m_description;
  int32_t m_id = -1;  // not exchanged
};

class CWindowsDeviceCommonSettings : public CDeviceSettings {
 public:
  CWindowsDeviceCommonSettings();
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) override;
  void CopyFrom(const CWindowsDeviceCommonSettings &other) { *this = other; }

  uint32_t m_confrmShdw = 1;
  uint32_t m_fwSetts = 1;
  std::u16string m_inboundPorts = u"50005:0:2147483647;";
  std::u16string m_outboundPorts;
  uint32_t m_repDsktp = 0;
  uint32_t m_kiosk = 0;
  uint32_t m_clntDsktp = 0;
  std::u16string m_localAdminPassword;  // the configured default password
};

class CWindowsDeviceGroupSettings : public CWindowsDeviceCommonSettings {
 public:
  void CopyFrom(const CWindowsDeviceGroupSettings &other) { *this = other; }

  uint32_t m_groupExtra = 0;  // not exchanged
};

}  // namespace qz::model
