// Sett_GetDefault for the farm settings types, and Sett_GetPubDefault: every
// default XML holds exactly the keys, types and values listed here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/FlatKeys.h"
#include "qzsett.h"

using testkeys::Sorted;

namespace {

std::vector<std::string> DefaultKeys(uint32_t type) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetDefault(static_cast<int>(type), &xml, nullptr), 1) << type;
  if (!xml) return {};
  std::vector<std::string> keys = testkeys::XmlKeys(xml);
  Sett_FreeMem(xml);
  return keys;
}

// Defaults must come from the built-in values, not from a machine's registry.
class FarmDefaults : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

}  // namespace

TEST_F(FarmDefaults, ClientRule) {
  EXPECT_EQ(DefaultKeys(30),
            Sorted({"Name s ", "Desc s ", "Data s ", "LDAP u 2", "Order u 0", "Enable u 1",
                    "SettingsID u 0", "ClntOpts u 0", "FrmOpts u 1", "CtrlSett u 0", "GWRule u 0",
                    "GWList s <Default>", "MACRule u 0", "MACList/ObjectName s MACList",
                    "MACList/ObjectType u 4278190083", "ConnProp u 511"}));
}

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

std::vector<std::string> PubDefaultKeys(int kind) {
  char *xml = nullptr;
  EXPECT_EQ(Sett_GetPubDefault(kind, &xml), 1) << kind;
  if (!xml) return {};
  std::vector<std::string> keys = testkeys::XmlKeys(xml);
  Sett_FreeMem(xml);
  return keys;
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every published object; its only block is site 0's.
const std::vector<std::string> kPubObjectKeys = {
    "Name s ", "Description s ", "IconModule s ", "Type u 0", "Site/ObjectName s Site",
    "Site/ObjectType u 4278190081", "RepUserFilter u 0", "RepClientFilter u 0", "RepIPFilter u 0",
    "RepMACFilter u 0", "PerSiteSett/PerSiteSett/ObjectName s PerSiteSett",
    "PerSiteSett/PerSiteSett/ObjectType u 4278190094", "PerSiteSett/PerSiteSett0001/Enabled u 1",
    "PerSiteSett/PerSiteSett0001/SiteID u 0", "PerSiteSett/PerSiteSett0001/Flt_GW u 0"};
const std::vector<std::string> kDesktopSize = {"UseAvailableArea u 0", "Height u 0", "Width u 0"};
const std::vector<std::string> kBlockDesktopSize = {"PerSiteSett/PerSiteSett0001/UseAvailableArea u 0",
                                                    "PerSiteSett/PerSiteSett0001/Height u 0",
                                                    "PerSiteSett/PerSiteSett0001/Width u 0"};
const std::vector<std::string> kBlockAppSettings = {
    "PerSiteSett/PerSiteSett0001/Target s ", "PerSiteSett/PerSiteSett0001/Sartin s ",
    "PerSiteSett/PerSiteSett0001/Parameters s ", "PerSiteSett/PerSiteSett0001/WinType u 0",
    "PerSiteSett/PerSiteSett0001/EnableExt u 0"};
const std::vector<std::string> kBlockVdi = {
    "PerSiteSett/PerSiteSett0001/GuestOS u 0", "PerSiteSett/PerSiteSett0001/MatchingMode u 0",
    "PerSiteSett/PerSiteSett0001/NameRule u 0", "PerSiteSett/PerSiteSett0001/PoolID u 4294967295",
    "PerSiteSett/PerSiteSett0001/Prsistnt u 1",
    "PerSiteSett/PerSiteSett0001/SelectedGuests/Guest/ObjectName s Guest",
    "PerSiteSett/PerSiteSett0001/SelectedGuests/Guest/ObjectType u 4278190093"};

}  // namespace

TEST_F(FarmDefaults, EveryPublishedKindGivesExactlyItsKeys) {
  const std::vector<std::string> withDesktop = Plus(kPubObjectKeys, {"RepShortcut u 0"});
  const std::vector<std::string> vdi = Plus(Plus(withDesktop, kDesktopSize), kBlockVdi);
  const std::vector<std::string> pc = Plus(Plus(withDesktop, kBlockDesktopSize),
                                           {"PerSiteSett/PerSiteSett0001/PCID u 0"});
  struct Case {
    int kind;
    std::vector<std::string> keys;
  } cases[] = {
      {1, kPubObjectKeys},
      {2, Plus(withDesktop,
               {"CustomFilter s ", "WinType u 0", "RepDisplay u 0", "RepExtensions u 0",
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
  for (const Case &c : cases) EXPECT_EQ(PubDefaultKeys(c.kind), Sorted(c.keys)) << "kind " << c.kind;
}

TEST_F(FarmDefaults, UnknownPublishedKindsFailAndLeaveOutputAlone) {
  char marker = 'm';
  for (int kind : {0, 8, -1}) {
    char *xml = &marker;
    EXPECT_EQ(Sett_GetPubDefault(kind, &xml), 0) << kind;
    EXPECT_EQ(xml, &marker);
  }
  EXPECT_EQ(Sett_GetPubDefault(1, nullptr), 0);
}
