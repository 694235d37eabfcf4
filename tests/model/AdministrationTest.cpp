// Reporting settings and administrator accounts with their rights.
#include <gtest/gtest.h>

#include <cstdlib>

#include "model/Administration.h"
#include "model/RoundTrip.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// The password that reading is expected to give back when no usable one is stored.
constexpr char kBuiltInReportingPassword[] = "Hq7PtCw7Va3SwYv5Af3Pc9Gv5Ak4Mx2Q";

class Administration : public ::testing::Test {
 protected:
  // Before each test QZ_REGISTRY_FILE is set, overwriting any existing value, to a path that does
  // not exist.
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

// Every field differs from the values a default read produces (for example port 1433 against
// 30008), so a fallback to defaults shows up; the password holds UTF-8 bytes.
std::unique_ptr<CReportingSettings> BusyReporting() {
  auto r = std::make_unique<CReportingSettings>();
  r->m_reportingType = 2;
  r->m_server.server = u"db.example";
  r->m_server.port = 1433;
  r->m_server.userName = u"reporter";
  r->m_server.password = "s3cr\xC3\xA9t";
  r->m_server.useCred = 0;
  r->m_server.trackSessions = 0;
  r->m_server.trackServerTime = 60;
  r->m_server.deltaMemory = 5;
  return r;
}

// Every flag is 0 and two sites are listed, values that the permission defaults do not produce.
std::unique_ptr<CAdminSettings> BusyAdmin() {
  auto a = std::make_unique<CAdminSettings>();
  a->m_sid = u"S-1-5-21-1";
  a->m_enabled = 0;
  a->m_adminName = u"DOMAIN\\jo";
  a->m_email = u"jo@example.com";
  a->m_mobile = u"+100";
  a->m_notifySystem = 0;
  a->m_permissions.m_full = 0;
  a->m_permissions.m_reporting = 0;
  a->m_permissions.m_allSites = 0;
  a->m_permissions.m_sites = {2, 5};
  return a;
}

}  // namespace

TEST_F(Administration, ReadAfterWriteInEveryMode) {
  // The reporting pair reads a busy object into a fresh one, the first administrator pair clears
  // the site list through the last callback, and the final pair reads a default administrator into
  // a default one.
  modeltest::ExpectReadAfterWrite(
      BusyReporting, [] { return std::make_unique<CReportingSettings>(); },
      [](CReportingSettings &) {});
  modeltest::ExpectReadAfterWrite(
      BusyAdmin, [] { return std::make_unique<CAdminSettings>(); },
      [](CAdminSettings &a) { a.m_permissions.m_sites.clear(); });
  modeltest::ExpectReadAfterWrite([] { return std::make_unique<CAdminSettings>(); },
                                  [] { return std::make_unique<CAdminSettings>(); },
                                  [](CAdminSettings &) {});
}

TEST_F(Administration, NewReportingWritesNothingWhenOnlyChangesCount) {
  CReportingSettings r;
  CPropertySetPtr set = CPropertySet::Create();
  // A fresh object in changed-only mode adds nothing to the set, not even an empty "RprtngQz"
  // block.
  r.Exchange(set, ModeWriteChanged);
  EXPECT_TRUE(set->Empty());  // the empty block is not stored either
}

TEST_F(Administration, ReportingBlockAbsentOrMistypedGivesDefaults) {
  for (bool mistyped : {false, true}) {
    CPropertySetPtr set = CPropertySet::Create();
    // A number stored where the block belongs is handled like a missing block: every field checked
    // below falls back to its default.
    if (mistyped) set->SetUInt32("RprtngQz", 1);
    CReportingSettings r = *BusyReporting();
    r.Exchange(set, ModeRead);
    EXPECT_EQ(r.m_server.port, 30008u);
    EXPECT_EQ(r.m_server.server, u"[enter.hostname]");
    EXPECT_EQ(r.m_server.password, kBuiltInReportingPassword);
    EXPECT_EQ(r.m_server.trackServerTime, 2419200u);
  }
}

TEST_F(Administration, ReportingPasswordReadRules) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    std::string expected;
  } cases[] = {
      {"narrow text as it is",
       [](CPropertySetPtr &b) { b->SetString("RprtPassword", "abc\xC3\xA9"); }, "abc\xC3\xA9"},
      {"wide text converted",
       [](CPropertySetPtr &b) { b->SetWString("RprtPassword", u"d\u00E9f"); },
       "d\xC3\xA9"
       "f"},
      {"a number gives the built-in", [](CPropertySetPtr &b) { b->SetUInt32("RprtPassword", 7); },
       kBuiltInReportingPassword},
      {"absent gives the built-in", [](CPropertySetPtr &) {}, kBuiltInReportingPassword},
  };
  // Each case puts the block under "RprtngQz" and starts from the password "before". Narrow text
  // is kept byte for byte, wide text is converted to UTF-8 (é becomes C3 A9), and a number or no
  // value gives the built-in password.
  for (const Case &c : cases) {
    CPropertySetPtr block = CPropertySet::Create();
    c.put(block);
    CPropertySetPtr set = CPropertySet::Create();
    set->SetPropertySet("RprtngQz", block);
    CReportingSettings r;
    r.m_server.password = "before";
    r.Exchange(set, ModeRead);
    EXPECT_EQ(r.m_server.password, c.expected) << c.what;
  }
}

TEST_F(Administration, ReportingPasswordIsWrittenNarrow) {
  CReportingSettings fresh;
  CPropertySetPtr tmpl;
  // The template writes the built-in password as narrow text inside the block.
  fresh.Exchange(tmpl, ModeWriteTemplate);
  CPropertySetPtr block;
  ASSERT_TRUE(tmpl->GetPropertySet("RprtngQz", block));
  const char *text = nullptr;
  ASSERT_TRUE(block->GetString("RprtPassword", text));
  EXPECT_STREQ(text, kBuiltInReportingPassword);

  CReportingSettings r;
  r.m_server.password = "other";
  CPropertySetPtr set;
  // With only the password changed, changed-only mode writes a block holding that single key,
  // stored as a narrow string.
  r.Exchange(set, ModeWriteChanged);
  ASSERT_TRUE(set->GetPropertySet("RprtngQz", block));
  EXPECT_EQ(block->Count(), 1u);
  EXPECT_EQ(block->GetType("RprtPassword"), PropertySets::PS_TYPE_STRING);
}

TEST_F(Administration, SitesAreIndexedInsidePermissions) {
  CPropertySetPtr set;
  BusyAdmin()->Exchange(set, ModeWriteAll);
  CPropertySetPtr permissions, sites, first, second;
  ASSERT_TRUE(set->GetPropertySet("permissions", permissions));
  ASSERT_TRUE(permissions->GetPropertySet("site", sites));
  // The sites are nested sets named from site0001 up, with four-digit numbers, each holding its
  // site id under "site"; 2 and 5 keep their list order.
  ASSERT_TRUE(sites->GetPropertySet("site0001", first));
  ASSERT_TRUE(sites->GetPropertySet("site0002", second));
  uint32_t a = 0, b = 0;
  EXPECT_TRUE(first->GetUInt32("site", a));
  EXPECT_TRUE(second->GetUInt32("site", b));
  EXPECT_EQ(a, 2u);
  EXPECT_EQ(b, 5u);
}

TEST_F(Administration, AbsentPermissionsGiveFullRightsAndKeepSites) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("AdminName", u"jo");
  CAdminSettings a = *BusyAdmin();
  // With no permissions block, reading sets full and all-sites rights to 1, and the missing SID
  // becomes empty.
  a.Exchange(set, ModeRead);
  EXPECT_EQ(a.m_adminName, u"jo");
  EXPECT_EQ(a.m_sid, u"");
  EXPECT_EQ(a.m_permissions.m_full, 1u);
  EXPECT_EQ(a.m_permissions.m_allSites, 1u);
  EXPECT_EQ(a.m_permissions.m_sites, (std::vector<uint32_t>{2, 5}));  // lists are never reset
}
