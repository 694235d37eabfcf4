// Farm-wide system options: notification thresholds, log and audit backup,
// URL redirection, updates, and the mail account and HTTP proxy they use.
#pragma once

#include <cstdint>
#include <string>

#include "model/Exchange.h"

namespace qz::model {

// Processes never audited, each name followed by "*".
extern const char16_t kDefaultExcludedProcesses[];

// The SMTP account notifications are mailed through ("MailSetup").
class CMailboxSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  std::u16string m_senderAddr;
  std::u16string m_smtpServer;
  uint32_t m_useAuth = 0;
  std::u16string m_userName;
  std::u16string m_password;  // clear text
  uint32_t m_useTls = 0;
  std::u16string m_emailAddress;
};

// "ProxySettings".
class CProxySettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_mode = 0;
  std::u16string m_address;
  std::u16string m_user;
  std::u16string m_password;  // clear text
  uint32_t m_scheme = 1;
};

class CSystemSettings {
 public:
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode);

  uint32_t m_notifCpu = 1;
  uint32_t m_notifMemory = 1;
  uint32_t m_notifSessions = 0;
  uint32_t m_notifDiscSessions = 0;
  uint32_t m_notifDiscAgents = 1;
  uint32_t m_cpuValue = 90;
  uint32_t m_memoryValue = 90;
  uint32_t m_sessionsValue = 500;
  uint32_t m_discSessionValue = 500;
  std::u16string m_emailAddress;
  uint32_t m_interval = 60;
  uint32_t m_backupLogFrequency = 1;
  std::u16string m_filters;
  uint32_t m_repLogs = 1;
  uint32_t m_auditOn = 0;
  uint32_t m_backupAudit = 1;
  uint32_t m_auditBackupLogFrequency = 2;
  uint32_t m_repAudit = 1;
  std::u16string m_excludeProc = kDefaultExcludedProcesses;  // one text, never split
  uint32_t m_repUrlRedir = 1;
  std::u16string m_urlBlockList;
  uint32_t m_cepEnabled = 0;
  uint32_t m_checkForUpdateOnLaunch = 1;
  std::u16string m_targetDev = u"0";
  std::u16string m_pubIp;
  uint32_t m_connMode = 0;
  std::u16string m_email;
  CMailboxSettings m_mail;
  CProxySettings m_proxy;
};

}  // namespace qz::model
