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
