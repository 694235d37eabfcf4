// Sett_GetDefault for the farm settings types, and Sett_GetPubDefault: every
// default XML holds exactly the keys, types and values listed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/DefaultKeys.h"

using testkeys::Sorted;

namespace {

using apitest::DefaultKeys;

// Inherits BuiltInDefaults, so every test here reads defaults with the registry file pointed at a
// path that does not exist.
class FarmDefaults : public apitest::BuiltInDefaults {};

}  // namespace

// Expected entries are written as key path, type letter ('s' or 'u') and value. An empty string
// value leaves a trailing space, as in "Name s ". Both sides are compared sorted, so the order of
// the list does not matter.
TEST_F(FarmDefaults, ClientRule) {
  EXPECT_EQ(DefaultKeys(30),
            Sorted({"Name s ", "Desc s ", "Data s ", "LDAP u 2", "Order u 0", "Enable u 1",
                    "SettingsID u 0", "ClntOpts u 0", "FrmOpts u 1", "CtrlSett u 0", "GWRule u 0",
                    "GWList s <Default>", "MACRule u 0", "MACList/ObjectName s MACList",
                    "MACList/ObjectType u 4278190083", "ConnProp u 511"}));
}

// Default type 38: display, licensing and shortcut keys only. The "%Groups%" in StartPath must
// come back unexpanded.
TEST_F(FarmDefaults, PublishedResourceDefaultsSideBySide) {
  EXPECT_EQ(DefaultKeys(38),
            Sorted({"RepDisplay u 0", "Height u 0", "Width u 0", "Depth u 5", "WaitForPrinters u 0",
                    "WaitForPrintersTimeout u 20", "InheritDisplay u 1", "RepLicensing u 0",
                    "NoShare u 0", "OneInstPerUrs u 0", "LicenseLimit u 0", "LimitNotify u 0",
                    "InheritLicening u 1", "DesktopShrt u 0", "StartUpShrt u 0", "StartShrt u 1",
                    "StartPath s Vello Remote Desktops & Applications\\%Groups%", "RepShortcut u 0",
                    "InheritShortcuts u 1"}));
}

namespace {

// Like DefaultKeys, but for Sett_GetPubDefault. A failed call records a failed expectation and
// yields an empty list instead of parsing a null pointer.
std::vector<std::string> PubDefaultKeys(int kind) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetPubDefault(kind, &xml), 1) << kind;
  if (!xml) return {};
  std::vector<std::string> keys = testkeys::XmlKeys(xml);
  Sett_FreeMem(xml);
  return keys;
}

// Concatenation only; duplicates would stay and make the comparison fail.
std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every published object; its only block is site 0's.
const std::vector<std::string> kPubObjectKeys = {"Name s ",
                                                 "Description s ",
                                                 "IconModule s ",
                                                 "Type u 0",
                                                 "Site/ObjectName s Site",
                                                 "Site/ObjectType u 4278190081",
                                                 "RepUserFilter u 0",
                                                 "RepClientFilter u 0",
                                                 "RepIPFilter u 0",
                                                 "RepMACFilter u 0",
                                                 "PerSiteSett/PerSiteSett/ObjectName s PerSiteSett",
                                                 "PerSiteSett/PerSiteSett/ObjectType u 4278190094",
                                                 "PerSiteSett/PerSiteSett0001/Enabled u 1",
                                                 "PerSiteSett/PerSiteSett0001/SiteID u 0",
                                                 "PerSiteSett/PerSiteSett0001/Flt_GW u 0"};
// The top-level desktop size keys. kBlockDesktopSize holds the same three keys inside site 0's
// block.
const std::vector<std::string> kDesktopSize = {"UseAvailableArea u 0", "Height u 0", "Width u 0"};
const std::vector<std::string> kBlockDesktopSize = {
    "PerSiteSett/PerSiteSett0001/UseAvailableArea u 0", "PerSiteSett/PerSiteSett0001/Height u 0",
    "PerSiteSett/PerSiteSett0001/Width u 0"};
// Application settings that kinds 6 and 7 add inside the site block.
const std::vector<std::string> kBlockAppSettings = {
    "PerSiteSett/PerSiteSett0001/Target s ", "PerSiteSett/PerSiteSett0001/Sartin s ",
    "PerSiteSett/PerSiteSett0001/Parameters s ", "PerSiteSett/PerSiteSett0001/WinType u 0",
    "PerSiteSett/PerSiteSett0001/EnableExt u 0"};
// VDI keys inside the site block. "Guest" is written as an empty list with its object name and
// type.
const std::vector<std::string> kBlockVdi = {
    "PerSiteSett/PerSiteSett0001/GuestOS u 0",
    "PerSiteSett/PerSiteSett0001/MatchingMode u 0",
    "PerSiteSett/PerSiteSett0001/NameRule u 0",
    "PerSiteSett/PerSiteSett0001/PoolID u 4294967295",
    "PerSiteSett/PerSiteSett0001/Prsistnt u 1",
    "PerSiteSett/PerSiteSett0001/SelectedGuests/Guest/ObjectName s Guest",
    "PerSiteSett/PerSiteSett0001/SelectedGuests/Guest/ObjectType u 4278190093"};

}  // namespace

// Each kind's expected keys are built by composition. 1 is the base object; 2 is the base with
// RepShortcut plus application keys; 3 holds only the three top-level size keys, with no base
// keys. 4 (vdi) is withDesktop plus top-level size plus the VDI block; 5 (pc) is withDesktop plus
// block size plus PCID. 6 is pc plus block application settings, and 7 is vdi plus the same.
TEST_F(FarmDefaults, EveryPublishedKindGivesExactlyItsKeys) {
  const std::vector<std::string> withDesktop = Plus(kPubObjectKeys, {"RepShortcut u 0"});
  const std::vector<std::string> vdi = Plus(Plus(withDesktop, kDesktopSize), kBlockVdi);
  const std::vector<std::string> pc =
      Plus(Plus(withDesktop, kBlockDesktopSize), {"PerSiteSett/PerSiteSett0001/PCID u 0"});
  struct Case {
    int kind;
    std::vector<std::string> keys;
  } cases[] = {
      {1, kPubObjectKeys},
      {2,
       Plus(withDesktop, {"CustomFilter s ", "WinType u 0", "RepDisplay u 0", "RepExtensions u 0",
                          "RepLicensing u 0", "PerSiteSett/PerSiteSett0001/PublishType u 0",
                          "PerSiteSett/PerSiteSett0001/Group/ObjectName s item",
                          "PerSiteSett/PerSiteSett0001/Group/ObjectType u 4278190081",
                          "PerSiteSett/PerSiteSett0001/Server/ObjectName s item",
                          "PerSiteSett/PerSiteSett0001/Server/ObjectType u 4278190081",
                          "PerSiteSett/PerSiteSett0001/SrvAtt/item_0001/Target s ",
                          "PerSiteSett/PerSiteSett0001/SrvAtt/item_0001/Sartin s ",
                          "PerSiteSett/PerSiteSett0001/SrvAtt/item_0001/Parameters s ",
                          "PerSiteSett/PerSiteSett0001/SrvAtt/item_0001/ServerID u 0"})},
      {3, kDesktopSize},
      {4, vdi},
      {5, pc},
      {6, Plus(pc, kBlockAppSettings)},
      {7, Plus(vdi, kBlockAppSettings)},
  };
  // The kind is streamed into the message, so a failure names the kind that broke.
  for (const Case &c : cases)
    EXPECT_EQ(PubDefaultKeys(c.kind), Sorted(c.keys)) << "kind " << c.kind;
}

TEST_F(FarmDefaults, UnknownPublishedKindsFailAndLeaveOutputAlone) {
  // xml starts pointing at a local marker, so a call that writes the output pointer is caught even
  // when it fails.
  char marker = 'm';
  // 0 and 8 lie just outside the kinds 1 to 7 tested above, and -1 checks a negative value.
  for (int kind : {0, 8, -1}) {
    char *xml = &marker;
    EXPECT_EQ(Sett_GetPubDefault(kind, &xml), 0) << kind;
    EXPECT_EQ(xml, &marker);
  }
  // A null output pointer fails even for the valid kind 1.
  EXPECT_EQ(Sett_GetPubDefault(1, nullptr), 0);
}

// Default type 22: load-balancing keys, with CPUExcludeList given as an empty list.
TEST_F(FarmDefaults, LoadBalancing) {
  EXPECT_EQ(DefaultKeys(22),
            Sorted({"RepLB u 1", "Method u 0", "TrigValue u 95",
                    "CPUExcludeList/ObjectName s CPUExcludeList",
                    "CPUExcludeList/ObjectType u 4278190083", "SessionsCounter u 1",
                    "MemoryCounter u 1", "CPUCounter u 1", "ReconnectDisconnect u 1",
                    "ReconnectUsingIPOnly u 0", "ReconnectUser u 0", "DisableRDSLB u 0",
                    "DeadTimeout u 30", "ConnReqMax u 10", "RefreshTimeout u 3"}));
}

// Default type 23: connection and second-level authentication keys.
TEST_F(FarmDefaults, ConnectionAndSecondLevelAuthentication) {
  std::vector<std::string> keys = DefaultKeys(23);
  // The domain is the machine's own (checked in the model tests); only its presence here.
  auto domain = std::find_if(keys.begin(), keys.end(),
                             [](const std::string &k) { return k.rfind("Domain s ", 0) == 0; });
  // ASSERT stops the test when the entry is missing, so erase never receives end(). The erase
  // keeps the sorted order DefaultKeys returns.
  ASSERT_NE(domain, keys.end());
  keys.erase(domain);
  std::vector<std::string> expected = {
      "FarmName s ",
      "RepAuth u 1",
      "Authentication u 1",
      "Auth_type u 0",
      "AllDomains u 1",
      "UserDomain u 1",
      "CahcedSessionTimeout u 5400",
      "SessionIdleTimeout u 60",
      "ForceNetBIOS u 1",
      "ControllerTimeout u 3",
      "RepPubListing u 1",
      "AllowAppLstSpec u 0",
      "Rep2ndLvlAuth u 1",
      "SecLevAuth/Deepnet/ServerPath s ",
      "SecLevAuth/Deepnet/SSL u 0",
      "SecLevAuth/Deepnet/App s ",
      "SecLevAuth/Deepnet/AppID s ",
      "SecLevAuth/Deepnet/DefDomain s ",
      "SecLevAuth/Deepnet/CTFU u 0",
      "SecLevAuth/Deepnet/DNType u 0",
      "SecLevAuth/Deepnet/TokenType u 0",
      "SecLevAuth/Deepnet/DNAgent s ASXG",
      "SecLevAuth/Deepnet/ActSMS u 1",
      "SecLevAuth/Deepnet/ActEmail u 1",
      "SecLevAuth/Safenet/ServerPath s http://localhost/OTPAuthentication/Service.asmx",
      "SecLevAuth/Safenet/WebServURL s http://localhost/TMSWebAPI/Service.asmx",
      "SecLevAuth/Safenet/UsrStre s ",
      "SecLevAuth/Safenet/CTFU u 0",
      "SecLevAuth/Radius/Server s ",
      "SecLevAuth/Radius/Port u 1812",
      "SecLevAuth/Radius/Timeout u 3",
      "SecLevAuth/Radius/Secret s ",
      "SecLevAuth/Radius/PwdEnc u 0",
      "SecLevAuth/Radius/UsernameOnly u 0",
      "SecLevAuth/Radius/Retries u 3",
      "SecLevAuth/Radius/Attr/attr/ObjectName s attr",
      "SecLevAuth/Radius/Attr/attr/ObjectType u 4278190095",
      "SecLevAuth/Type u 0",
      "SecLevAuth/SecLevExcl u 0",
      "SecLevAuth/ExcGWIPs u 0",
      "SecLevAuth/ExcClIPs u 0",
      "SecLevAuth/ExcClMAC u 0",
      "SecLevAuth/ExcClMACLst/ObjectName s ExcClMACLst",
      "SecLevAuth/ExcClMACLst/ObjectType u 4278190083",
      "SecLevAuth/ExcGWIPsLst s <Default>"};
  // Each platform adds two keys. For example, "Web" adds "AllowAppLstWeb u 1" and "BuildAppLstWeb
  // u 527", so the 13 platforms add 26 entries to `expected`.
  const struct {
    const char *platform;
    int build;
  } platforms[] = {{"Web", 527},        {"Win", 504},    {"Java", 827}, {"Droid", 1188},
                   {"IOS", 1188},       {"Linux", 1188}, {"MAC", 827},  {"HTML5", 827},
                   {"Blackberry", 827}, {"Wyse", 827},   {"QzOS", 827}, {"WinPhone", 827},
                   {"ChromeApp", 827}};
  for (const auto &p : platforms) {
    expected.push_back(std::string("AllowAppLst") + p.platform + " u 1");
    expected.push_back(std::string("BuildAppLst") + p.platform + " u " + std::to_string(p.build));
  }
  // `expected` is sorted here, after the platform keys are appended, while `keys` is already
  // sorted.
  EXPECT_EQ(keys, Sorted(expected));
}
