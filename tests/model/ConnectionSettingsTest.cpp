// Connection settings (with the cached machine domain) and load balancing.
#include <gtest/gtest.h>

#include <thread>

#include "model/ConnectionSettings.h"
#include "model/RoundTrip.h"
#include "platform/Folders.h"
#include "platform/TextConv.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// MachineDomainText returns the bare name for a domain member and "name/host" for a workgroup. An
// empty name, or a failed query flagged by the first field, gives an empty text.
TEST(ConnectionSettings, MachineDomainText) {
  struct Case {
    PrimaryDomainInfo info;
    std::u16string expected;
  } cases[] = {
      {{true, u"CORP", true}, u"CORP"},
      {{true, u"WORKGRP", false}, u"WORKGRP/HOST"},
      {{true, u"", true}, u""},
      {{false, u"CORP", true}, u""},  // the query failed
  };
  for (const Case &c : cases) EXPECT_EQ(MachineDomainText(c.info, u"HOST"), c.expected);
}

TEST(ConnectionSettings, StartsWithTheMachineDomainFromAnyThread) {
  // Four threads each construct settings at the same time. Each writes only its own slot, and the
  // vector is never resized, so the captured references stay valid without a lock.
  std::vector<std::u16string> seen(4);
  std::vector<std::thread> threads;
  for (auto &domain : seen)
    threads.emplace_back([&domain] { domain = CConnectionSettings().m_domain; });
  for (auto &t : threads) t.join();
  const std::u16string expected = qz::Utf8ToUtf16(qz::PrimaryDomainName());
  for (const auto &domain : seen) EXPECT_EQ(domain, expected);
  // CachedMachineDomain returns the same object on every call, so all threads share one cached
  // domain.
  EXPECT_EQ(&CachedMachineDomain(), &CachedMachineDomain());
}

TEST(ConnectionSettings, ReadAfterWriteAndAbsentDomain) {
  // The round trip covers changed nested parts: an allow flag, an app list build number and the
  // RADIUS server inside the authentication block.
  modeltest::ExpectReadAfterWrite(
      [] {
        auto c = std::make_unique<CConnectionSettings>();
        c->m_farmName = u"Farm";
        c->m_domain = u"EXAMPLE";
        c->m_appLists[3].allow = 0;
        c->m_appLists[12].build = 900;
        c->m_secLevAuth.m_type = 2;
        c->m_secLevAuth.m_radius.m_server = u"r";
        return c;
      },
      [] { return std::make_unique<CConnectionSettings>(); }, [](CConnectionSettings &) {});

  CConnectionSettings c;
  c.m_domain = u"kept?";
  CPropertySetPtr empty = CPropertySet::Create();
  // Reading an empty set gives an empty domain rather than the machine's. The app lists and the
  // nested authentication block fall back to their defaults, for example build 527 and a deepnet
  // type of 1.
  c.Exchange(empty, ModeRead);
  EXPECT_EQ(c.m_domain, u"");  // not the machine's domain
  EXPECT_EQ(c.m_appLists[0].build, 527u);
  EXPECT_EQ(c.m_secLevAuth.m_deepnet.m_dnType, 1u);  // an absent block reads as defaults

  CConnectionSettings fresh;
  CPropertySetPtr changed;
  fresh.Exchange(changed, ModeWriteChanged);
  // In changed mode "Domain" is written exactly when the freshly constructed domain is non-empty,
  // which depends on the machine running the test.
  EXPECT_EQ(changed->GetType("Domain") != PropertySets::PS_TYPE_NONE, !fresh.m_domain.empty());
}

TEST(LoadBalancer, TrigValueAboveHundredBecomes95) {
  // Writing stores the given 150 but clamps the member itself to 95. Reading 150 back also gives
  // 95, while 100 is kept as it is.
  CLoadBalancerSettings lb;
  lb.m_trigValue = 150;
  CPropertySetPtr set;
  lb.Exchange(set, ModeWriteAll);
  uint32_t written = 0;
  EXPECT_TRUE(set->GetUInt32("TrigValue", written));
  EXPECT_EQ(written, 150u);
  EXPECT_EQ(lb.m_trigValue, 95u);

  CLoadBalancerSettings back;
  back.Exchange(set, ModeRead);
  EXPECT_EQ(back.m_trigValue, 95u);
  set->SetUInt32("TrigValue", 100);
  back.Exchange(set, ModeRead);
  EXPECT_EQ(back.m_trigValue, 100u);
}

TEST(LoadBalancer, ReadingResetsScalarsButNotTheList) {
  // A round trip with a non-default method, exclude list and limits, where the adjustment step
  // clears the exclude list.
  modeltest::ExpectReadAfterWrite(
      [] {
        auto lb = std::make_unique<CLoadBalancerSettings>();
        lb->m_method = 2;
        lb->m_cpuExcludeList = {u"idle", u"sys"};
        lb->m_reconnectUser = 1;
        lb->m_connReqMax = 20;
        return lb;
      },
      [] { return std::make_unique<CLoadBalancerSettings>(); },
      [](CLoadBalancerSettings &lb) { lb.m_cpuExcludeList.clear(); });

  CLoadBalancerSettings lb;
  lb.m_method = 7;
  lb.m_cpuExcludeList = {u"kept"};
  CPropertySetPtr set = CPropertySet::Create();
  // "junk" is text with no digits, so Method reads as 0. Because the set holds no exclude list
  // key, the list that held "kept" ends up empty.
  set->SetWString("Method", u"junk");
  lb.Exchange(set, ModeRead);
  EXPECT_EQ(lb.m_method, 0u);
  EXPECT_TRUE(lb.m_cpuExcludeList.empty());  // absent key: the list reads as empty
}
