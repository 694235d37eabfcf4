/*
 * Moves device records to and from property sets through the shared exchange helpers. The Windows
 * common settings exchange the base record first, then their own flags and port texts, and last
 * the local admin password, the only field handled by the Aes password routines. CopyFrom also
 * copies the identifier, which Exchange never moves.
 */
#include "model/Devices.h"

#include "model/Aes.h"
#include "model/Secrets.h"

namespace qz::model {

bool CDeviceSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "RD_SYSTEM_HOST_NAME", m_hostName, u"");
  ExchangeString(set, mode, "MAC", m_mac, u"");
  // Reading an absent OSType gives 1, so the 255 set at construction survives only on a base
  // object that is never read.
  ExchangeUInt32(set, mode, "OSType", m_osType, 1);
  ExchangeUInt32(set, mode, "Enabled", m_enabled, 1);
  ExchangeString(set, mode, "Description", m_description, u"");
  return true;
}

void CDeviceSettings::CopyFrom(const CDeviceSettings &other) {
  m_enabled = other.m_enabled;
  m_id = other.m_id;
  m_osType = other.m_osType;
  m_hostName = other.m_hostName;
  m_mac = other.m_mac;
  m_description = other.m_description;
}

CWindowsDeviceCommonSettings::CWindowsDeviceCommonSettings()
    : m_localAdminPassword(CurrentSecrets().defaultLocalAdminPassword) {
  m_osType = 1;
}

bool CWindowsDeviceCommonSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  CDeviceSettings::Exchange(set, mode);
  ExchangeUInt32(set, mode, "ConfrmShdw", m_confrmShdw, 1);
  ExchangeUInt32(set, mode, "FWSetts", m_fwSetts, 1);
  ExchangeString(set, mode, "InboundPorts", m_inboundPorts, u"50005:0:2147483647;");
  ExchangeString(set, mode, "OutboundPorts", m_outboundPorts, u"");
  ExchangeUInt32(set, mode, "RepDsktp", m_repDsktp, 0);
  ExchangeUInt32(set, mode, "Kiosk", m_kiosk, 0);
  ExchangeUInt32(set, mode, "ClntDsktp", m_clntDsktp, 0);
  // The password has no default passed in. Reading and writing use separate Aes routines, both
  // keyed by LclAdminPW and PWBuffSize.
  if (IsReading(mode))
    ReadAesPassword(set, m_localAdminPassword, "LclAdminPW", "PWBuffSize", false);
  else
    WriteAesPassword(set, mode, m_localAdminPassword, "LclAdminPW", "PWBuffSize");
  return true;
}

}  // namespace qz::model
