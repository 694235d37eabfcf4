// Sites of a multi-site farm, backup publishing agents, published PCs and the
// record that counts and stamps changes of the farm settings.
#pragma once

#include <cstdint>
#include <string>

#include "model/AddressLists.h"
#include "model/Exchange.h"
#include "model/Servers.h"

namespace qz::model {

class CSiteInfo {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_name;
  uint32_t m_master = 0;
};

// A publishing agent that takes over when the primary one fails.
class CBackupCtrlInfo : public CGenericServer {
 public:
  CBackupCtrlInfo() { m_enabled = 1; }
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_priority = 0;  // an absent value reads as 0xFFFFFFFF
  uint32_t m_ip = 0;
  CBasicServerArray m_altIPs;
};

// A workstation whose desktop is published.
class CPCInfo : public CRDPServer {
 public:
  CPCInfo() { m_enabled = 1; }
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_mac;
  uint32_t m_protocol = 0;
  uint32_t m_connTimeout = 300;
};

struct CSettingsVersionInfo {
  uint32_t count = 0;
  uint32_t time = 0;
  uint32_t id = 0;
  std::u16string farmGuid;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

}  // namespace qz::model
