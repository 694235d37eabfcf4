// System settings with their mail and proxy blocks.
#include <gtest/gtest.h>

#include "model/RoundTrip.h"
#include "model/SystemSettings.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Keeps a doubled "**" separator and mixed case in the excluded processes, and an empty target
// device, to show these texts pass through unchanged.
std::unique_ptr<CSystemSettings> BusySystem() {
  auto s = std::make_unique<CSystemSettings>();
  s->m_notifCpu = 0;
  s->m_sessionsValue = 12;
  s->m_emailAddress = u"ops@example.com";
  s->m_excludeProc = u"a.exe**B.EXE";
  s->m_targetDev = u"";
  s->m_pubIp = u"203.0.113.7";
  s->m_mail.m_smtpServer = u"smtp.example";
  s->m_mail.m_useTls = 1;
  s->m_mail.m_password = u"p@ss";
  s->m_proxy.m_scheme = 0;
  s->m_proxy.m_address = u"proxy:8080";
  return s;
}

}  // namespace

TEST(SystemSettings, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusySystem, [] { return std::make_unique<CSystemSettings>(); }, [](CSystemSettings &) {});
}

// Every constructed value equals its exchange default, so nothing is written. The set was created
// beforehand, so it is non-null and empty.
TEST(SystemSettings, NewObjectWritesNothingWhenOnlyChangesCount) {
  CSystemSettings s;
  CPropertySetPtr set = CPropertySet::Create();
  s.Exchange(set, ModeWriteChanged);
  EXPECT_TRUE(set->Empty());
}

// Changing one proxy field makes "ProxySettings" the only top-level entry, and it holds just that
// one key.
TEST(SystemSettings, OneChangedBlockFieldStoresOnlyThatBlock) {
  CSystemSettings s;
  s.m_proxy.m_mode = 2;
  CPropertySetPtr set;
  s.Exchange(set, ModeWriteChanged);
  ASSERT_EQ(set->Count(), 1u);
  CPropertySetPtr proxy;
  ASSERT_TRUE(set->GetPropertySet("ProxySettings", proxy));
  EXPECT_EQ(proxy->Count(), 1u);
}

// A "MailSetup" stored as a number instead of a set counts as absent. After the read, the busy
// object writes the same XML as a fresh one, so every field is back at its default.
TEST(SystemSettings, AbsentBlocksAndKeysGiveDefaults) {
  CSystemSettings s = *BusySystem();
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("MailSetup", 3);  // not a set
  s.Exchange(set, ModeRead);
  CSystemSettings fresh;
  EXPECT_EQ(modeltest::WriteAllXml(s), modeltest::WriteAllXml(fresh));
}

// The text is neither trimmed nor split: the leading space and the "**" both stay.
TEST(SystemSettings, ExcludedProcessesAreTakenAsTheyStand) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetWString("ExcludeProc", u" x.exe**Y.exe");
  CSystemSettings s;
  s.Exchange(set, ModeRead);
  EXPECT_EQ(s.m_excludeProc, u" x.exe**Y.exe");
}
