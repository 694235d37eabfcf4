// VDI settings, hosts with their guests, templates with guest preparation and
// product keys, persistent-guest records, and the sysprep key counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "model/RoundTrip.h"
#include "model/VdiSettings.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Fixture for every test in this file; SetUp points QZ_REGISTRY_FILE at a path under /nonexistent
// before each test, and the third setenv argument 1 replaces any value the environment already
// had.
class VdiSettings : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QZ_REGISTRY_FILE", "/nonexistent/qzsett-test.reg", 1); }
};

// A host exchanged with the guest defaults, in the shape RoundTrip expects.
struct HostWithGuests {
  CDefaultGuestSettings defaults;
  CVDIHostInfo host;
  // Forwards to the host's three-argument Exchange with the address of the shared defaults member,
  // giving RoundTrip the two-argument Exchange(set, mode) it calls.
  bool Exchange(CPropertySetPtr &set, ExchangeMode mode) {
    return host.Exchange(set, &defaults, mode);
  }
};

// Guests read back must fall back to the same defaults they were written with.
std::unique_ptr<HostWithGuests> FreshHost() {
  // Both the filled source and the empty target come from here, so both carry connection timeout
  // 111 in their defaults, and guests rebuilt on read get the same fallback value that the written
  // guests had.
  auto h = std::make_unique<HostWithGuests>();
  h->defaults.m_connectionTimeout = 111;
  return h;
}

// Gives each host field a non-default value, so a field that a mode drops or misreads shows up as
// a mismatch; the password holds a non-ASCII letter to exercise wide-text storage.
std::unique_ptr<HostWithGuests> BusyHost() {
  auto h = FreshHost();
  h->host.m_name = u"vdi-01";
  h->host.m_enabled = 1;
  h->host.m_rdp.sessionTimeout = 7;
  h->host.m_maxRunningGuests = 3;
  h->host.m_type = 0x000F0005;
  h->host.m_vdiUserName = u"root";
  h->host.m_proxiedHost = u"jump";
  h->host.m_proxiedHostPort = 2222;
  h->host.m_vdiPassword = u"h\u00F6st-pw";
  // Two guests built from raw property sets (IDs g1 and g2, port 3390) through the constructor
  // that also takes the defaults, so any value a set leaves out comes from h->defaults.
  for (const char16_t *id : {u"g1", u"g2"}) {
    CPropertySetPtr guest = CPropertySet::Create();
    guest->SetWString("ID", id);
    guest->SetUInt32("Port", 3390);
    h->host.m_guests.emplace_back(guest, h->defaults);
  }
  return h;
}

// A template with sysprep values and two product keys with distinct numbers, so the keys' order
// and contents are both compared after reading back.
std::unique_ptr<CQzTemplateInfo> BusyTemplate() {
  auto t = std::make_unique<CQzTemplateInfo>();
  t->m_name = u"win11";
  t->m_provId = u"prov";
  t->m_hostId = 4;
  t->m_maxGuests = 2;
  t->m_x64 = 0;
  t->m_sysPrep.m_unattendJoin = 0;
  t->m_sysPrep.m_domOrWorkgroup = u"CORP";
  t->m_sysPrep.m_domPassword = u"dom-pw";
  t->m_sysPrep.m_adminPassword = u"adm";
  t->m_sysPrep.m_licKeys = {{3, u"AAAAA-BBBBB", 10}, {9, u"CCCCC", 1}};
  return t;
}

// Returns 0xDEAD when the set is null or has no uint32 under key, and also records a failure
// naming the key, so a missing value cannot pass as 0.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  uint32_t v = 0xDEAD;
  EXPECT_TRUE(set && set->GetUInt32(key, v)) << key;
  return v;
}

}  // namespace

TEST_F(VdiSettings, ReadAfterWriteInEveryMode) {
  // The third argument edits an object of the tested type; for the host it empties the guest list,
  // matching the later check that ModeWriteTemplate writes no GuestSettings block.
  modeltest::ExpectReadAfterWrite(BusyHost, FreshHost,
                                  [](HostWithGuests &h) { h.host.m_guests.clear(); });
  modeltest::ExpectReadAfterWrite(
      BusyTemplate, [] { return std::make_unique<CQzTemplateInfo>(); },
      [](CQzTemplateInfo &) {});  // product keys have no template form
  modeltest::ExpectReadAfterWrite(
      [] {
        // Five numbers and three strings, none left at the default, so a field dropped on read or
        // write fails the comparison.
        auto p = std::make_unique<CPersistentGuestInfo>();
        *p = {1, 2, 3, 4, 1, u"pool", u"phost", u"prov"};
        return p;
      },
      [] { return std::make_unique<CPersistentGuestInfo>(); }, [](CPersistentGuestInfo &) {});
}

// The sysprep key counter is process-wide state, not a member: writing settings stores it in the
// set, constructing CVDISettings resets it, and reading the set restores it, checked for each of
// the three write modes.
TEST_F(VdiSettings, VdiSettingsRoundTripCarriesTheCounter) {
  CVDISettings settings;
  settings.m_persTime = 5;
  settings.m_maxGuests = 7;
  settings.m_defaultGuestSettings.m_protocol = 2;
  SetSysPrepKeyCounter(12);
  for (ExchangeMode mode : {ModeWriteAll, ModeWriteChanged, ModeWriteTemplate}) {
    // Starts null; writing with a null pointer creates the set, which the read on the next object
    // then uses.
    CPropertySetPtr set;
    settings.Exchange(set, mode);
    // Overwriting the counter with 99 shows the 12 read back comes from the set, not from what was
    // left in the global.
    SetSysPrepKeyCounter(99);
    CVDISettings copy;  // resets the counter to 0
    EXPECT_EQ(SysPrepKeyCounter(), 0u);
    copy.Exchange(set, ModeRead);
    EXPECT_EQ(SysPrepKeyCounter(), 12u) << mode;
    EXPECT_EQ(copy.m_persTime, 5u);
    EXPECT_EQ(copy.m_maxGuests, 7u);
    EXPECT_EQ(copy.m_defaultGuestSettings.m_protocol, 2u) << mode;
  }
}

// Default settings with counter 0: ModeWriteAll writes LicKeyIndex as uint32 but no
// VDIDefaultSettings block, and changing one default-guest field yields a block holding just that
// one entry.
TEST_F(VdiSettings, DefaultGuestBlockOnlyAsFarAsItDiffers) {
  CVDISettings settings;
  CPropertySetPtr set;
  settings.Exchange(set, ModeWriteAll);
  EXPECT_EQ(set->GetType("VDIDefaultSettings"), PropertySets::PS_TYPE_NONE);
  EXPECT_EQ(set->GetType("LicKeyIndex"), PropertySets::PS_TYPE_UINT32);

  // Created beforehand, unlike the other outputs, so Empty() can be called on it even if Exchange
  // writes nothing.
  CPropertySetPtr changed = CPropertySet::Create();
  settings.Exchange(changed, ModeWriteChanged);
  EXPECT_TRUE(changed->Empty());  // counter 0 and everything at its default

  settings.m_defaultGuestSettings.m_onDisconnectMode = 1;
  CPropertySetPtr all;
  settings.Exchange(all, ModeWriteAll);
  CPropertySetPtr block;
  ASSERT_TRUE(all->GetPropertySet("VDIDefaultSettings", block));
  EXPECT_EQ(block->Count(), 1u);
}

// How the LicKeyIndex entry is read: uint32 and decimal text set the counter, a signed value
// leaves it as it was, and an absent entry or a nested set puts it to 0.
TEST_F(VdiSettings, LicKeyIndexReadRules) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    uint32_t expected;
  } cases[] = {
      {"unsigned", [](CPropertySetPtr &s) { s->SetUInt32("LicKeyIndex", 8); }, 8},
      {"text", [](CPropertySetPtr &s) { s->SetWString("LicKeyIndex", u"17"); }, 17},
      {"signed keeps the counter", [](CPropertySetPtr &s) { s->SetInt32("LicKeyIndex", 4); }, 55},
      {"absent", [](CPropertySetPtr &) {}, 0},
      {"a nested set",
       [](CPropertySetPtr &s) { s->SetPropertySet("LicKeyIndex", CPropertySet::Create()); }, 0},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    // The object is built before setting 55, because construction itself resets the counter to 0
    // and would hide the "keeps" case.
    CVDISettings settings;
    SetSysPrepKeyCounter(55);
    settings.Exchange(set, ModeRead);
    EXPECT_EQ(SysPrepKeyCounter(), c.expected) << c.what;
  }
}

// Keys with no usable ID take the next counter value: from 0, item_0001 gets 1, item_0002 keeps
// its 7 without moving the counter, and item_0003 with a signed ID gets 2.
TEST_F(VdiSettings, ProductKeysWithoutIdTakeTheNextCounterValue) {
  CPropertySetPtr keys = CPropertySet::Create();
  const struct {
    const char *name;
    int id;  // -1: absent, -2: signed 5
  } elements[] = {{"item_0001", -1}, {"item_0002", 7}, {"item_0003", -2}};
  for (const auto &e : elements) {
    CPropertySetPtr element = CPropertySet::Create();
    if (e.id >= 0) element->SetUInt32("ID", static_cast<uint32_t>(e.id));
    if (e.id == -2) element->SetInt32("ID", 5);
    element->SetString("Key", "K");
    element->SetWString("Max", u"4");
    keys->SetPropertySet(e.name, element);
  }
  keys->SetUInt32("stray", 1);  // not a set: skipped
  CPropertySetPtr sysPrep = CPropertySet::Create();
  sysPrep->SetPropertySet("LicKeys", keys);
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("SysPrep", sysPrep);

  // Constructing this object puts the shared counter at 0 before the template read; its own write
  // afterwards reports the value the key reads left.
  CVDISettings farm;  // counter 0
  CQzTemplateInfo t;
  t.Exchange(set, ModeRead);
  ASSERT_EQ(t.m_sysPrep.m_licKeys.size(), 3u);
  EXPECT_EQ(t.m_sysPrep.m_licKeys[0].id, 1u);
  EXPECT_EQ(t.m_sysPrep.m_licKeys[1].id, 7u);  // kept, counter untouched
  EXPECT_EQ(t.m_sysPrep.m_licKeys[2].id, 2u);  // a signed identifier counts as none
  EXPECT_EQ(t.m_sysPrep.m_licKeys[0].key, u"K");
  EXPECT_EQ(t.m_sysPrep.m_licKeys[0].max, 4u);

  CPropertySetPtr out;
  // ModeWriteChanged still writes LicKeyIndex here because the counter, now 2, differs from 0.
  farm.Exchange(out, ModeWriteChanged);
  EXPECT_EQ(U32(out, "LicKeyIndex"), 2u);
}

// Product keys are written whole even in ModeWriteChanged, so a key with id 0, empty text and max
// 0 still gives all three entries; the domain password is stored as binary with PassUnicode 1 next
// to it.
TEST_F(VdiSettings, ProductKeysAreWrittenWholeUnderItemNames) {
  CPropertySetPtr set;
  CQzTemplateInfo t = *BusyTemplate();
  t.m_sysPrep.m_licKeys = {{0, u"", 0}};
  t.Exchange(set, ModeWriteChanged);
  CPropertySetPtr sysPrep, keys, element;
  ASSERT_TRUE(set->GetPropertySet("SysPrep", sysPrep));
  ASSERT_TRUE(sysPrep->GetPropertySet("LicKeys", keys));
  ASSERT_TRUE(keys->GetPropertySet("item_0001", element));
  EXPECT_EQ(element->Count(), 3u);  // zeros and the empty key included
  EXPECT_EQ(sysPrep->GetType("Password_Dom"), PropertySets::PS_TYPE_BINARY);
  EXPECT_EQ(U32(sysPrep, "PassUnicode"), 1u);
}

// Four threads each read 500 empty key elements, and each read takes one counter value, so exactly
// 2000 means no increment was lost when two threads raced.
TEST_F(VdiSettings, CounterIncrementsAreNotLost) {
  SetSysPrepKeyCounter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        CPropertySetPtr element = CPropertySet::Create();
        CSysPrepLicKey key;
        key.Exchange(element, ModeRead);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(SysPrepKeyCounter(), 2000u);
}

// Guest0002 is missing, so reading stops after Guest0001 and Guest0003 is never read; absent host
// fields get defaults, the proxied host falls back to HostName, and no guests are read without a
// defaults pointer.
TEST_F(VdiSettings, HostGuestListStopsAtFirstGapAndNeedsDefaults) {
  CPropertySetPtr list = CPropertySet::Create();
  for (const char *name : {"Guest0001", "Guest0003"})
    list->SetPropertySet(name, CPropertySet::Create());
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("GuestSettings", list);
  set->SetWString("HostName", u"h1");

  CDefaultGuestSettings defaults;
  defaults.m_connectionTimeout = 42;
  CVDIHostInfo host;
  host.Exchange(set, &defaults, ModeRead);
  ASSERT_EQ(host.m_guests.size(), 1u);
  EXPECT_EQ(host.m_guests[0].m_connectionTimeout, 42u);  // from the defaults given
  EXPECT_EQ(host.m_proxiedHost, u"h1");                  // absent: the host name
  EXPECT_EQ(host.m_type, 0x000F0005u);
  EXPECT_EQ(host.m_enabled, 1u);

  CVDIHostInfo withoutDefaults;
  withoutDefaults.Exchange(set, nullptr, ModeRead);
  EXPECT_TRUE(withoutDefaults.m_guests.empty());
  CPropertySetPtr out;
  // The same host written as a template with a null defaults pointer leaves out the guest list.
  host.Exchange(out, nullptr, ModeWriteTemplate);
  EXPECT_EQ(out->GetType("GuestSettings"), PropertySets::PS_TYPE_NONE);
}

// A read replaces the stored password with an empty one when the set has none, rather than keeping
// the old value.
TEST_F(VdiSettings, HostPasswordIsClearedWhenAbsent) {
  CDefaultGuestSettings defaults;
  CVDIHostInfo host;
  host.m_vdiPassword = u"old";
  CPropertySetPtr empty = CPropertySet::Create();
  host.Exchange(empty, &defaults, ModeRead);
  EXPECT_EQ(host.m_vdiPassword, u"");
}
