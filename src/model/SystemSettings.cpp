/*
 * Exchanges farm-wide system options with a property set. CSystemSettings maps each field to one
 * key, with a default that matches the member's initializer. It then hands the mail and proxy
 * blocks to nested keys. The excluded-process default is one star-separated text shared by the
 * field initializer and the read default, so a set without ExcludeProc reads as the same list a
 * new object holds.
 */
#include "model/SystemSettings.h"

namespace qz::model {

// Used both as the initializer of m_excludeProc and as the read default, so editing it changes
// what new objects hold and what absent keys read as.
const char16_t kDefaultExcludedProcesses[] =
    u"csrss.exe*winlogon.exe*rdpclip.exe*rdpinit.exe*rdpshell.exe*dwm.exe*vmtoolsd.exe*"
    u"cftmon.exe*unsecapp.exe*taskhost.exe*searchprotocolhost.exe*memshell.exe*memshell64.exe*"
    u"qzdevredir.exe*qzprinterredirector.exe*scardhooker.exe*scardhooke64r.exe*tstheme.exe*"
    u"userinit.exe*mscorsvw.exe*ngen.exe*ngentask.exe*wmiprvse.exe*dllhost.exe*svchost.exe*"
    u"servermanager.exe*logonui.exe*sppextcomobj.exe*sppsvc.exe*taskeng.exe*taskhostex.exe*"
    u"conhost.exe*rundll32.exe*tzsync.exe*defrag.exe*mrt.exe*mcbuilder.exe*aitagent.exe*"
    u"wsqmcons.exe*wlrmdr.exe*w3wp.exe*spoolsv.exe*smss.exe*wininit.exe*lsass.exe*msdtc.exe*"
    u"wuauclt.exe*tlsbln.exe*vssvc.exe*wmiadap.exe*splwow64.exe*googleupdate.exe*";

bool CMailboxSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  // Key names must match the stored form exactly. Each default equals the member initializer, so
  // an absent key reads back as a new object's value.
  ExchangeString(set, mode, "SenderAddr", m_senderAddr, u"");
  ExchangeString(set, mode, "SMTPServer", m_smtpServer, u"");
  ExchangeUInt32(set, mode, "UseAuth", m_useAuth, 0);
  ExchangeString(set, mode, "UserName", m_userName, u"");
  ExchangeString(set, mode, "Password", m_password, u"");
  ExchangeUInt32(set, mode, "UseTLS", m_useTls, 0);
  ExchangeString(set, mode, "EmailAddress", m_emailAddress, u"");
  return true;
}

bool CProxySettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "HttpProxyMode", m_mode, 0);
  ExchangeString(set, mode, "HttpProxyAddress", m_address, u"");
  ExchangeString(set, mode, "HttpProxyUser", m_user, u"");
  ExchangeString(set, mode, "HttpProxyPwd", m_password, u"");
  // The scheme defaults to 1, while the mode defaults to 0.
  ExchangeUInt32(set, mode, "HttpProxyScheme", m_scheme, 1);
  return true;
}

bool CSystemSettings::Exchange(CPropertySetPtr &set, ExchangeMode mode) {
  ExchangeUInt32(set, mode, "NotifCPU", m_notifCpu, 1);
  ExchangeUInt32(set, mode, "NotifMemory", m_notifMemory, 1);
  ExchangeUInt32(set, mode, "NotifSessions", m_notifSessions, 0);
  ExchangeUInt32(set, mode, "NotifDiscSessions", m_notifDiscSessions, 0);
  ExchangeUInt32(set, mode, "NotifDiscAgents", m_notifDiscAgents, 1);
  ExchangeUInt32(set, mode, "CPUValue", m_cpuValue, 90);
  ExchangeUInt32(set, mode, "MemoryValue", m_memoryValue, 90);
  ExchangeUInt32(set, mode, "SessionsValue", m_sessionsValue, 500);
  ExchangeUInt32(set, mode, "DiscSessionValue", m_discSessionValue, 500);
  // This EmailAddress is separate from the one inside MailSetup, which lives in its own nested
  // set.
  ExchangeString(set, mode, "EmailAddress", m_emailAddress, u"");
  ExchangeUInt32(set, mode, "Interval", m_interval, 60);
  ExchangeUInt32(set, mode, "BackupLogFrequency", m_backupLogFrequency, 1);
  ExchangeString(set, mode, "Filters", m_filters, u"");
  ExchangeUInt32(set, mode, "RepLogs", m_repLogs, 1);
  ExchangeUInt32(set, mode, "AuditOn", m_auditOn, 0);
  ExchangeUInt32(set, mode, "BackupAudit", m_backupAudit, 1);
  ExchangeUInt32(set, mode, "AuditBackupLogFrequency", m_auditBackupLogFrequency, 2);
  ExchangeUInt32(set, mode, "RepAudit", m_repAudit, 1);
  ExchangeString(set, mode, "ExcludeProc", m_excludeProc, kDefaultExcludedProcesses);
  ExchangeUInt32(set, mode, "RepURLRedir", m_repUrlRedir, 1);
  ExchangeString(set, mode, "URLBlckLst", m_urlBlockList, u"");
  ExchangeUInt32(set, mode, "CEPEnabled", m_cepEnabled, 0);
  ExchangeUInt32(set, mode, "CheckForUpdateOnLaunch", m_checkForUpdateOnLaunch, 1);
  // TargetDev is text whose default is "0", not an empty string.
  ExchangeString(set, mode, "TargetDev", m_targetDev, u"0");
  ExchangeString(set, mode, "PubIP", m_pubIp, u"");
  ExchangeUInt32(set, mode, "ConnMode", m_connMode, 0);
  ExchangeString(set, mode, "Email", m_email, u"");
  // The nested blocks come last, each under its own key of this set.
  ExchangeBlockOrDefaults(set, mode, "MailSetup", m_mail);
  ExchangeBlockOrDefaults(set, mode, "ProxySettings", m_proxy);
  return true;
}

}  // namespace qz::model
