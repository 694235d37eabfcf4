// Defaults of the farm settings classes through the exported C functions:
// each object type gives exactly the keys, types and values listed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/DefaultKeys.h"

using testkeys::Sorted;

namespace {

using apitest::DefaultKeys;

// Checks, through the C functions, the default keys of the farm-wide settings types, the VDI
// types, the gateway types and the admin type. DefaultKeys from api/DefaultKeys.h produces the
// sorted "key type value" lines, and each table is passed through Sorted before comparing. Shared
// tables are built from helpers: ServerKeys supplies the common server keys under a per-type name
// key, kRdpKeys and CertKeys add shared blocks, and Plus concatenates them. Further tests pin the
// excluded-process list, tie Sett_GetAdminDefault to type 33, and compare type 28 output produced
// on several threads against one reference.
class SettingsDefaults : public apitest::BuiltInDefaults {};

const char kExcludeProc[] =
    "csrss.exe*winlogon.exe*rdpclip.exe*rdpinit.exe*rdpshell.exe*dwm.exe*vmtoolsd.exe*"
    "cftmon.exe*unsecapp.exe*taskhost.exe*searchprotocolhost.exe*memshell.exe*memshell64.exe*"
    "qzdevredir.exe*qzprinterredirector.exe*scardhooker.exe*scardhooke64r.exe*tstheme.exe*"
    "userinit.exe*mscorsvw.exe*ngen.exe*ngentask.exe*wmiprvse.exe*dllhost.exe*svchost.exe*"
    "servermanager.exe*logonui.exe*sppextcomobj.exe*sppsvc.exe*taskeng.exe*taskhostex.exe*"
    "conhost.exe*rundll32.exe*tzsync.exe*defrag.exe*mrt.exe*mcbuilder.exe*aitagent.exe*"
    "wsqmcons.exe*wlrmdr.exe*w3wp.exe*spoolsv.exe*smss.exe*wininit.exe*lsass.exe*msdtc.exe*"
    "wuauclt.exe*tlsbln.exe*vssvc.exe*wmiadap.exe*splwow64.exe*googleupdate.exe*";

// The generic server base with the given name key, enabled flag omitted.
std::vector<std::string> ServerKeys(const std::string &nameKey) {
  // The name key differs by type: HostName for 2, Name for 5, Server for 3 and 7, Host for 4.
  // Enabled is left out because its default is 0 for types 2 and 3 but 1 for 4, 5 and 7.
  return {nameKey + " s ",
          "Debug u 0",
          "Desc s ",
          "SiteID u 0",
          "VerAgent u 1",
          "UseDefSchedSett u 1",
          "UseDefAgentSett u 1",
          "OnSchedDis u 0",
          "SchedList/ObjectName s Sched",
          "SchedList/ObjectType u 4278190084"};
}

// The RDP record without its port key.
const std::vector<std::string> kRdpKeys = {"Direct s ",
                                           "PrintingEnabled u 1",
                                           "URLREdirEnabled u 1",
                                           "AllowClientCmd u 1",
                                           "UseRemoteApps u 0",
                                           "AppMonitor u 1",
                                           "WiaEnabled u 0",
                                           "ScanningEnabled u 1",
                                           "RemSessionNumber u 0",
                                           "RemClientName u 0",
                                           "PrnNameFma u 0",
                                           "SessionTimeout u 25",
                                           "SessionLogoffTimeout u 1",
                                           "ShellVersion u 2",
                                           "PrinterDriverAllowMode u 0",
                                           "UseDefPrintSett u 1"};

// The ten keys of a certificate request block under prefix.
std::vector<std::string> CertKeys(const std::string &prefix) {
  // One numeric key plus nine text keys.
  std::vector<std::string> keys = {"CertKeysize u 0"};
  for (const char *text :
       {"CertCountryCode", "CertState", "CertCity", "CertOrganisation", "CertOrgUnit", "CertEMail",
        "CertCommonName", "CertFileLocation", "ReqFileLocation"})
    keys.push_back(std::string(text) + " s ");
  // The prefix is applied after the list is built. For example, CertKeys("CertSettings/") yields
  // "CertSettings/CertKeysize u 0", and type 40 nests it deeper with "SSLConfig/CertSettings/".
  for (std::string &key : keys) key = prefix + key;
  return keys;
}

// Same concatenation helper as in the other defaults test; a is copied so shared tables are not
// changed.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Type 33's full key list. The admin-default test shows Sett_GetAdminDefault returns the same
// text.
const std::vector<std::string> kAdminKeys = {
    "SID s ",
    "Enabled u 1",
    "AdminName s ",
    "Email s ",
    "Mobile s ",
    "NotifySystem u 1",
    "permissions/full u 1",
    "permissions/farm u 1",
    "permissions/publishing u 1",
    "permissions/connection u 1",
    "permissions/siteinf u 1",
    "permissions/reporting u 1",
    "permissions/client_mgmnt u 1",
    "permissions/sessions_mgmnt u 1",
    "permissions/allsites u 1",
    "permissions/site/ObjectName s site",
    "permissions/site/ObjectType u 4278190081",
};

}  // namespace

// Types are listed out of numeric order. That is harmless because both sides are sorted before
// comparing.
TEST_F(SettingsDefaults, EveryTypeGivesExactlyItsKeys) {
  struct Case {
    uint32_t type;
    std::vector<std::string> keys;
  } cases[] = {
      {24,
       {"UniScanApps u 1", "RepWiaPattern u 1", "RepTwainPattern u 1",
        "WIARenamePattern s %SCANNERNAME% for %USERNAME% by Corvane",
        "TWAINRenamePattern s %SCANNERNAME% for %USERNAME% by Corvane",
        "ScanningApps/ObjectName s ScanningApps", "ScanningApps/ObjectType u 4278190083"}},
      {25,
       {"UPRenamePattern s %PRINTERNAME% for %USERNAME% by Corvane", "RepUnivPrintPattern u 1",
        "EmbedFonts u 1", "RepUnivPrintFont u 1", "PrinterDriverAllowMode u 0",
        "RepUnivPrinterDrivers u 1", "ExcludedFonts s ", "AutoInstallFonts s ",
        "PrinterDrivers s "}},
      {26,
       {"NotifCPU u 1",
        "NotifMemory u 1",
        "NotifSessions u 0",
        "NotifDiscSessions u 0",
        "NotifDiscAgents u 1",
        "CPUValue u 90",
        "MemoryValue u 90",
        "SessionsValue u 500",
        "DiscSessionValue u 500",
        "EmailAddress s ",
        "Interval u 60",
        "BackupLogFrequency u 1",
        "Filters s ",
        "RepLogs u 1",
        "AuditOn u 0",
        "BackupAudit u 1",
        "AuditBackupLogFrequency u 2",
        "RepAudit u 1",
        std::string("ExcludeProc s ") + kExcludeProc,
        "RepURLRedir u 1",
        "URLBlckLst s ",
        "CEPEnabled u 0",
        "CheckForUpdateOnLaunch u 1",
        "TargetDev s 0",
        "PubIP s ",
        "ConnMode u 0",
        "Email s ",
        "MailSetup/SenderAddr s ",
        "MailSetup/SMTPServer s ",
        "MailSetup/UseAuth u 0",
        "MailSetup/UserName s ",
        "MailSetup/Password s ",
        "MailSetup/UseTLS u 0",
        "MailSetup/EmailAddress s ",
        "ProxySettings/HttpProxyMode u 0",
        "ProxySettings/HttpProxyAddress s ",
        "ProxySettings/HttpProxyUser s ",
        "ProxySettings/HttpProxyPwd s ",
        "ProxySettings/HttpProxyScheme u 1"}},
      {29,
       {"RprtTyp u 0", "RprtngQz/RprtSrv s [enter.hostname]", "RprtngQz/RprtPrt u 30008",
        "RprtngQz/RprtUsername s velloreportingview",
        "RprtngQz/RprtPassword s Hq3TzLm9Rb7WcVw7Np4Kd8Gs6Fy1Jt5E", "RprtngQz/UseCred u 1",
        "RprtngQz/TrackSessions u 1", "RprtngQz/TrackServers u 1",
        "RprtngQz/TrackSessionTime u 15724800", "RprtngQz/TrackServerTime u 2419200",
        "RprtngQz/DeltaCpu u 10", "RprtngQz/DeltaMemory u 10"}},
      {33, kAdminKeys},
      {2, Plus(Plus(ServerKeys("HostName"), kRdpKeys),
               {"Enabled u 0", "MaxRunningGuests u 25", "UseAllGuest u 0", "VBoxWarn u 1",
                "HostOS u 1", "HostPort u 0", "Type u 0", "VDIUserName s ", "ProxiedHost s ",
                "ProxiedHostPort u 0", "GuestSettings/ObjectName s Guest",
                "GuestSettings/ObjectType u 4278190085"})},
      {5, Plus(ServerKeys("Name"), {"Enabled u 1",
                                    "ProvID s ",
                                    "HstID u 0",
                                    "SbFldrName s ",
                                    "FldrName s ",
                                    "FldrID s ",
                                    "PoolName s ",
                                    "PoolID s ",
                                    "PHostName s ",
                                    "PHostID s ",
                                    "MaxGsts u 20",
                                    "MaxPreGsts u 3",
                                    "GstName s ",
                                    "OSMajVer u 0",
                                    "x64 u 1",
                                    "Dur u 604800",
                                    "DelGsts u 0",
                                    "UniqKey u 0",
                                    "MrkdForDel u 0",
                                    "DelAllGsts u 0",
                                    "SysPrep/UnattendJoin u 1",
                                    "SysPrep/ComputerName s ",
                                    "SysPrep/Owner s ",
                                    "SysPrep/Org s ",
                                    "SysPrep/DomOrWkgrp s ",
                                    "SysPrep/DomAdminUser s ",
                                    "SysPrep/Password_Dom b 8",
                                    "SysPrep/Password_Admin b 8",
                                    "SysPrep/PassUnicode u 1"})},
      {16,
       {"ObjID u 0", "PrstID u 0", "HstID u 0", "ID u 0", "Del u 0", "PoolID s ", "PHostID s ",
        "ProvID s "}},
      {3, Plus(Plus(ServerKeys("Server"), {"Enabled u 0",
                                           "IPVer u 0",
                                           "RanID u 4294967295",
                                           "SettingVer u 1",
                                           "FwGWID u 4294967295",
                                           "CGW_IPs s <Default>",
                                           "ProxyPort u 80",
                                           "SSLPort u 443",
                                           "RDPPort u 3389",
                                           "HTML5Port u 20020",
                                           "UseRDP u 0",
                                           "UseSSL u 0",
                                           "UseGW u 1",
                                           "UseHTML5 u 0",
                                           "UseCMP u 1",
                                           "Broadcast u 1",
                                           "RDPUDP u 1",
                                           "MinSSLVer u 2",
                                           "SSLStrong u 0",
                                           "StrongStr s ",
                                           "PrivateKeyFile s ",
                                           "CertificateFile s ",
                                           "CertRequestFile s ",
                                           "DOSPro u 1",
                                           "SupportWyse u 1",
                                           "ProxyMode u 0",
                                           "SecMode u 0",
                                           "MACAllowExcept/ObjectName s MACAllowExcept",
                                           "MACAllowExcept/ObjectType u 4278190083",
                                           "MACAllowOnly/ObjectName s MACAllowOnly",
                                           "MACAllowOnly/ObjectType u 4278190083",
                                           "CGW_HTTPs s <Default>",
                                           "CGW_FGWs s <Default>",
                                           "SSLSettMonitor u 0",
                                           "GWSlowConnIPs s <NONE>",
                                           "GWSlowConnIPsV6 s <NONE>",
                                           "GWBindAddress s ",
                                           "GWBindAddressV6 s "}),
               CertKeys("CertSettings/"))},
      {4, Plus(Plus(ServerKeys("Host"), kRdpKeys), {"Enabled u 1", "Port u 3389", "PCMAC s ",
                                                    "PCProtocol u 0", "PCConnTimeout u 300"})},
      {7, Plus(ServerKeys("Server"), {"Enabled u 1", "Priority u 0", "IP u 0"})},
      {9, {"Name s ", "Master u 0"}},
      {10, {"SettingsCount u 0", "SettingsTime u 0", "SettingsID u 0", "FarmGUID s "}},
      {39,
       {"HTML5COL_0 u 14474460", "HTML5COL_1 u 0", "RepHTML5UI u 1", "LogoMD5 s ", "MainImgMD5 s ",
        "AboutImgMD5 s ", "TabImgMD5 s ", "WelcomeMsg s Welcome to %logo% HTML5 Gateway",
        "HTMLGatewayName s Vello HTML5 Gateway", "Theme u 1"}},
      {40, Plus(CertKeys("SSLConfig/CertSettings/"), {"EnableHALB u 0",
                                                      "IPVersion u 0",
                                                      "VirtualIP s ",
                                                      "SubNetMask s ",
                                                      "VirtualIPV6 s ",
                                                      "Prefix u 64",
                                                      "EnableLBGW u 0",
                                                      "EnableLBSSL u 0",
                                                      "EnableCM u 0",
                                                      "EnableUDPTunneling u 1",
                                                      "MaxSessions u 2000",
                                                      "SettingsID u 0",
                                                      "DevicesIP/ObjectName s DevicesIP",
                                                      "DevicesIP/ObjectType u 4278190083",
                                                      "GWConfig/GWPort u 80",
                                                      "GWConfig/Gateways s ",
                                                      "SSLConfig/SSLStrong u 0",
                                                      "SSLConfig/HALBID u 0",
                                                      "SSLConfig/MinSSLVer u 2",
                                                      "SSLConfig/StrongStr s ",
                                                      "SSLConfig/PrivateKeyFile s ",
                                                      "SSLConfig/CertificateFile s ",
                                                      "SSLConfig/CertRequestFile s ",
                                                      "SSLConfig/SSLMode u 1",
                                                      "SSLConfig/SSL_GWConfig/GWSSLPort u 443",
                                                      "SSLConfig/SSL_GWConfig/Gateways s ",
                                                      "CMConfig/ClientManagerGWs s "})},
      {28, {"PersTime u 86400", "RepPG u 1", "LicKeyIndex u 0", "MxGsts u 1000", "SvrTmplts u 0"}},
  };
  // Unlike the other defaults test, the type is streamed in decimal, matching how this table lists
  // most types.
  for (const Case &c : cases) EXPECT_EQ(DefaultKeys(c.type), Sorted(c.keys)) << "type " << c.type;
}

TEST_F(SettingsDefaults, ExcludedProcessesAreTheFullList) {
  // Each process name ends in '*', so the 52 separators mean 52 entries. The length check also
  // catches a changed character within an entry.
  const std::string list = kExcludeProc;
  EXPECT_EQ(list.size(), 667u);
  EXPECT_EQ(std::count(list.begin(), list.end(), '*'), 52);
}

TEST_F(SettingsDefaults, AdminDefaultIsTypeThirtyThree) {
  char *admin = nullptr;
  char *general = nullptr;
  ASSERT_EQ(Sett_GetAdminDefault(&admin), 1);
  ASSERT_EQ(Sett_GetDefault(33, &general, nullptr), 1);
  // STREQ compares the text, not the pointers, since each call returns its own allocation freed
  // separately below.
  EXPECT_STREQ(admin, general);
  Sett_FreeMem(admin);
  Sett_FreeMem(general);
  // A null output pointer gives 0 without needing a type.
  EXPECT_EQ(Sett_GetAdminDefault(nullptr), 0);  // nowhere to put the text
}

// Type 28 resets and writes the process-wide sysprep key counter: callers on
// several threads at once all see it at 0.
TEST_F(SettingsDefaults, VdiSettingsFromManyThreads) {
  // One vector per thread, so the threads never append to the same container.
  std::vector<std::string> results[4];
  std::vector<std::thread> threads;
  for (auto &result : results)
    threads.emplace_back([&result] {
      for (int round = 0; round < 20; ++round) {
        char *xml = nullptr;
        // Recording "failed" instead of skipping makes a failed call show up as a key mismatch in
        // the checks below.
        if (Sett_GetDefault(28, &xml, nullptr) != 1) {
          result.emplace_back("failed");
          continue;
        }
        result.emplace_back(xml);
        Sett_FreeMem(xml);
      }
    });
  for (std::thread &t : threads) t.join();
  // The reference is taken after all threads have finished, from a single call on this thread.
  const std::vector<std::string> expected = DefaultKeys(28);
  // Every one of the 80 results, from 4 threads times 20 rounds, must flatten to the same keys.
  // This includes SvrTmplts and the other values the counter could affect.
  for (const auto &result : results)
    for (const std::string &xml : result) EXPECT_EQ(testkeys::XmlKeys(xml.c_str()), expected);
}
