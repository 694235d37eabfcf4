// Machines of the farm: the common server base with its scheduler entries, the
// RDP settings record and the terminal server object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Exchange.h"

namespace qz::model {

// One scheduled period; times are seconds since 1970 written as decimal text.
struct CSchedulerEntry {
  int64_t start = 0;
  int64_t end = 0;
  uint32_t rep = 0;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

class CGenericServer {
 public:
  virtual ~CGenericServer() = default;
  bool IsEnabled() const { return m_enabled != 0; }

  std::u16string m_name;
  uint32_t m_enabled = 0;  // a new server starts disabled; an absent value reads as 1
  uint32_t m_debug = 0;
  std::u16string m_desc;
  uint32_t m_siteId = 0;
  uint32_t m_verAgent = 1;
  uint32_t m_useDefSchedSett = 1;
  uint32_t m_useDefAgentSett = 1;
  uint32_t m_onSchedDis = 0;
  std::vector<CSchedulerEntry> m_schedList;
  CPropertySetPtr m_udi;  // opaque, shared with the set it was read from
  int32_t m_id = -1;      // not exchanged

 protected:
  bool ExchangeServer(CPropertySetPtr &set, ExchangeMode mode, const char *nameKey);

 private:
  void ExchangeSchedList(CPropertySetPtr &set, ExchangeMode mode);
  void ExchangeUdi(CPropertySetPtr &set, ExchangeMode mode);
};

struct RDPSettings {
  std::u16string direct;  // an absent value reads as the server's name
  uint32_t port = 3389;
  uint32_t printingEnabled = 1;
  uint32_t urlRedirEnabled = 1;
  uint32_t allowClientCmd = 1;
  uint32_t useRemoteApps = 0;
  uint32_t appMonitor = 1;
  uint32_t wiaEnabled = 0;
  uint32_t scanningEnabled = 1;
  uint32_t remSessionNumber = 0;
  uint32_t remClientName = 0;
  uint32_t prnNameFma = 0;
  uint32_t sessionTimeout = 25;
  uint32_t sessionLogoffTimeout = 1;
  uint16_t shellVersion = 2;
  uint32_t printerDriverAllowMode = 0;
  uint32_t useDefPrintSett = 1;
};

// portKey may be null: the port is then not exchanged.
bool ExchangeRDPSettings(RDPSettings &rdp, CPropertySetPtr &set, ExchangeMode mode,
                         const std::u16string &serverName, const char *portKey);

// What a VDI client is told about printing and scanning: the changed RDP keys,
// then 2 for "disabled" in place of 0, and "WiaEnabled" 1 or 2.
void WritePrintingSummary(const RDPSettings &rdp, CPropertySetPtr &set,
                          const std::u16string &serverName);

class CRDPServer : public CGenericServer {
 public:
  RDPSettings m_rdp;
};

class CTerminalServersInfo : public CRDPServer {
 public:
  uint32_t m_maxSessions = 1000;

  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);
};

}  // namespace qz::model
