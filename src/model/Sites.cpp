/*
 * Exchanges site, backup agent, published PC and settings-version records with property sets,
 * using one key per field and a default for each. The server-based records call ExchangeServer
 * before their own fields. CPCInfo passes m_name to the RDP exchange, so its Direct default is the
 * host name just read.
 */
#include "model/Sites.h"

namespace qz::model {

bool CSiteInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeString(set, mode, "Name", m_name, u"");
  ExchangeUInt32(set, mode, "Master", m_master, 0);
  return true;
}

bool CBackupCtrlInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeServer(set, mode, "Server");
  ExchangeUInt32(set, mode, "Priority", m_priority, 0xFFFFFFFF);
  ExchangeUInt32(set, mode, "IP", m_ip, 0);
  ExchangeAltIPs(m_altIPs, set, mode);  // ports default to 20002
  return true;
}

bool CPCInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // The name is stored under "Host", and the RDP port under "Port" rather than the "PortRDP" used
  // by terminal servers.
  ExchangeServer(set, mode, "Host");
  ExchangeRDPSettings(m_rdp, set, mode, m_name, "Port");
  ExchangeString(set, mode, "PCMAC", m_mac, u"");
  ExchangeUInt32(set, mode, "PCProtocol", m_protocol, 0);
  ExchangeUInt32(set, mode, "PCConnTimeout", m_connTimeout, 300);
  return true;
}

bool CSettingsVersionInfo::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "SettingsCount", count, 0);
  ExchangeUInt32(set, mode, "SettingsTime", time, 0);
  ExchangeUInt32(set, mode, "SettingsID", id, 0);
  ExchangeString(set, mode, "FarmGUID", farmGuid, u"");
  return true;
}

}  // namespace qz::model
