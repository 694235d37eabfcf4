// VDI pools, their member kinds and numbering, and guest settings. Tests that
// depend on the process-wide member counter set it first.
#include <gtest/gtest.h>

#include "model/GuestSettings.h"
#include "model/RoundTrip.h"
#include "model/VdiPools.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Checks that the key is stored as an unsigned 32-bit value. If the read fails, 0xDEAD is returned
// so the mismatch shows.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  uint32_t v = 0xDEAD;
  EXPECT_EQ(set->GetType(key), PropertySets::PS_TYPE_UINT32) << key;
  set->GetUInt32(key, v);
  return v;
}

// Records a failure and returns null when the key is missing or is not a set.
CPropertySetPtr Nested(const CPropertySetPtr &set, const char *key) {
  CPropertySetPtr out;
  EXPECT_TRUE(set->GetPropertySet(key, out)) << key;
  return out;
}

// Builds one member of each of six kinds with ids 1 to 6. PoolMemberCounter is process-wide and
// supplies ids to members created on read, so it is set to the highest id used here.
std::unique_ptr<CVDIPool> BusyPool() {
  auto pool = std::make_unique<CVDIPool>();
  pool->m_name = u"Pool \u00f8";
  pool->m_default = 1;
  pool->m_wildCard = u"win-*";
  auto host = std::make_unique<CMemberAllGuestsInHost>();
  host->m_hostId = 7;
  host->m_id = 1;
  pool->m_members.push_back(std::move(host));
  pool->m_members.push_back(std::make_unique<CMemberAllGuestsInFarm>());
  pool->m_members.back()->m_id = 2;
  pool->m_members.push_back(std::make_unique<CMemberGuest>(u"guest-\u4e2d", 7));
  pool->m_members.back()->m_id = 3;
  pool->m_members.push_back(std::make_unique<CMemberNativePool>(u"np", 8));
  pool->m_members.back()->m_id = 4;
  auto other = std::make_unique<CMemberPool>();
  other->SetKeyId(12);
  other->m_name = u"named";
  other->m_id = 5;
  pool->m_members.push_back(std::move(other));
  auto tmpl = std::make_unique<CMemberTemplate>();
  tmpl->SetKeyId(33);
  tmpl->m_id = 6;
  pool->m_members.push_back(std::move(tmpl));
  PoolMemberCounter() = 6;
  return pool;
}

}  // namespace

// The busy pool is checked in each mode, and the last lambda empties the member list of the object
// it is given.
TEST(VdiPool, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyPool, [] { return std::make_unique<CVDIPool>(); },
      [](CVDIPool &p) { p.m_members.clear(); });
}

// Each member comes back as its own class in list order. The key ids 12 and 33 survive, while the
// native pool member reports key id 0.
TEST(VdiPool, MembersKeepTheirKindAndKeys) {
  auto pool = BusyPool();
  CPropertySetPtr set;
  pool->Exchange(set, ModeWriteAll);
  CVDIPool read;
  read.Exchange(set, ModeRead);
  ASSERT_EQ(read.m_members.size(), 6u);
  EXPECT_NE(dynamic_cast<CMemberAllGuestsInHost *>(read.m_members[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<CMemberAllGuestsInFarm *>(read.m_members[1].get()), nullptr);
  auto *guest = dynamic_cast<CMemberGuest *>(read.m_members[2].get());
  ASSERT_NE(guest, nullptr);
  EXPECT_EQ(guest->m_guestId, u"guest-\u4e2d");
  EXPECT_EQ(guest->m_hostId, 7u);
  EXPECT_EQ(read.m_members[4]->GetKeyId(), 12u);
  EXPECT_EQ(read.m_members[4]->m_name, u"named");
  EXPECT_EQ(read.m_members[5]->GetKeyId(), 33u);
  EXPECT_EQ(read.m_members[3]->GetKeyId(), 0u);
}

// A CMemberPool with just an ID and a PID writes only those two keys and no "Typ". NewPoolMember
// turns such a set back into a CMemberPool, keeping its ID.
TEST(VdiPool, MemberWrittenWithoutDefaultsReadsBackAsPool) {
  CVDIPool pool;
  auto member = std::make_unique<CMemberPool>();
  member->SetKeyId(5);
  member->m_id = 9;
  pool.m_members.push_back(std::move(member));
  CPropertySetPtr set;
  pool.Exchange(set, ModeWriteAll);
  CPropertySetPtr element = Nested(Nested(set, "Servers"), "Servers0001");
  EXPECT_EQ(element->Count(), 2u);  // "ID" and "PID" only
  EXPECT_EQ(U32(element, "ID"), 9u);
  EXPECT_EQ(U32(element, "PID"), 5u);
  std::unique_ptr<CPoolMemberInfo> back = NewPoolMember(element);
  ASSERT_NE(dynamic_cast<CMemberPool *>(back.get()), nullptr);
  EXPECT_EQ(back->m_id, 9u);
}

// Element names are the prefix plus four lowercase hex digits counted from 1, so the 10th is 000a
// and the 11th is 000b.
TEST(VdiPool, ElevenMembersAreNumberedInHex) {
  CVDIPool pool;
  for (int i = 0; i < 11; ++i) pool.m_members.push_back(std::make_unique<CMemberAllGuestsInFarm>());
  CPropertySetPtr set;
  pool.Exchange(set, ModeWriteAll);
  CPropertySetPtr list = Nested(set, "Servers");
  EXPECT_EQ(list->Count(), 11u);
  for (const char *name : {"Servers0001", "Servers0009", "Servers000a", "Servers000b"})
    EXPECT_EQ(list->GetType(name), PropertySets::PS_TYPE_SET) << name;
}

// PoolMemberIndex 10 sets the counter, and each member read takes the next value: 11, then 12,
// leaving the counter at 12.
TEST(VdiPool, ReadingNumbersMembersFromTheCounter) {
  CPropertySetPtr list = CPropertySet::Create();
  for (const char *name : {"Servers0001", "Servers0002"}) {
    CPropertySetPtr member = CPropertySet::Create();
    member->SetUInt32("Typ", 1);
    list->SetPropertySet(name, member);
  }
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("PoolMemberIndex", 10);
  set->SetPropertySet("Servers", list);
  CVDIPool pool;
  pool.Exchange(set, ModeRead);
  ASSERT_EQ(pool.m_members.size(), 2u);
  EXPECT_EQ(pool.m_members[0]->m_id, 11u);
  EXPECT_EQ(pool.m_members[1]->m_id, 12u);
  EXPECT_EQ(PoolMemberCounter().load(), 12u);

  // A stored "ID" replaces the number, yet the counter still advances once.
  CPropertySetPtr withId = CPropertySet::Create();
  // The stored ID of 99 overrides the number, but the counter still moves from 12 to 13.
  withId->SetUInt32("ID", 99);
  auto member = NewPoolMember(withId);
  EXPECT_EQ(member->m_id, 99u);
  EXPECT_EQ(PoolMemberCounter().load(), 13u);
}

// Unsigned or text values set the counter, and a signed value leaves it at the previous 5. An
// absent key or a nested set resets it to 0.
TEST(VdiPool, MemberIndexReadRules) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    uint32_t expected;
  } cases[] = {
      {"unsigned", [](CPropertySetPtr &s) { s->SetUInt32("PoolMemberIndex", 10); }, 10},
      {"text", [](CPropertySetPtr &s) { s->SetWString("PoolMemberIndex", u"21"); }, 21},
      {"signed leaves it", [](CPropertySetPtr &s) { s->SetInt32("PoolMemberIndex", 3); }, 5},
      {"absent resets", [](CPropertySetPtr &) {}, 0},
      {"nested set resets",
       [](CPropertySetPtr &s) { s->SetPropertySet("PoolMemberIndex", CPropertySet::Create()); }, 0},
  };
  for (const Case &c : cases) {
    PoolMemberCounter() = 5;
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    CVDIPool pool;
    pool.Exchange(set, ModeRead);
    EXPECT_EQ(PoolMemberCounter().load(), c.expected) << c.what;
  }
  // Written in ModeWriteChanged only when not 0.
  PoolMemberCounter() = 0;
  CVDIPool pool;
  CPropertySetPtr changed;
  pool.Exchange(changed, ModeWriteChanged);
  EXPECT_EQ(changed ? changed->GetType("PoolMemberIndex") : PropertySets::PS_TYPE_NONE,
            PropertySets::PS_TYPE_NONE);
}

// "Typ" 9 and a signed "Typ" yield null. The text "3" is converted, and an absent "Typ" still
// gives a member.
TEST(VdiPool, UnknownOrSignedKindsAreSkipped) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    bool made;
  } cases[] = {
      {"Typ 9", [](CPropertySetPtr &s) { s->SetUInt32("Typ", 9); }, false},
      {"signed Typ", [](CPropertySetPtr &s) { s->SetInt32("Typ", 1); }, false},
      {"Typ text 3", [](CPropertySetPtr &s) { s->SetString("Typ", "3"); }, true},
      {"Typ absent", [](CPropertySetPtr &) {}, true},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    EXPECT_EQ(NewPoolMember(set) != nullptr, c.made) << c.what;
  }
  CPropertySetPtr farm = CPropertySet::Create();
  farm->SetUInt32("Typ", 1);
  // "Typ" 1 selects the farm member.
  EXPECT_NE(dynamic_cast<CMemberAllGuestsInFarm *>(NewPoolMember(farm).get()), nullptr);
}

// DescribeKey renders only the key fields as XML: the native pool member's NPID and its name
// value, with no "Name" key. A farm member has no key, so its description is empty.
TEST(VdiPool, DescribeKeyIsTheKeyAsXml) {
  CMemberNativePool member(u"np-1", 4);
  const std::u16string xml = member.DescribeKey();
  EXPECT_NE(xml.find(u"NPID"), std::u16string::npos);
  EXPECT_NE(xml.find(u"np-1"), std::u16string::npos);
  EXPECT_EQ(xml.find(u"Name"), std::u16string::npos);
  EXPECT_TRUE(CMemberAllGuestsInFarm().DescribeKey().empty());
}

// A guest built from a null set takes its connection timeout (600) from the defaults object, and
// its other fields from fixed defaults. Since everything matches a default, ModeWriteChanged
// leaves the pointer null.
TEST(GuestSettings, TimeoutsDefaultToTheDefaultsObject) {
  CDefaultGuestSettings defaults;
  defaults.m_connectionTimeout = 600;
  CGuestSettings guest(CPropertySetPtr(), defaults);
  EXPECT_EQ(guest.m_connectionTimeout, 600u);
  EXPECT_EQ(guest.m_onDisconnectMode, 4u);
  EXPECT_EQ(guest.m_computerName, u"%Default%");
  CPropertySetPtr changed;
  guest.Exchange(changed, ModeWriteChanged);
  EXPECT_FALSE(changed);  // everything equals its default

  // After the timeout changes, the same pointer receives a set holding that one key.
  guest.m_connectionTimeout = 300;
  guest.Exchange(changed, ModeWriteChanged);
  EXPECT_EQ(U32(changed, "ConnectionTimeout"), 300u);
}

TEST(GuestSettings, ReadAfterWriteInEveryMode) {
  // The defaults object is static so the capture-less lambdas below can use it. m_protocol is
  // moved off its constructed value so guest defaults come from a non-trivial object.
  static CDefaultGuestSettings defaults;
  defaults.m_protocol = 2;
  modeltest::ExpectReadAfterWrite(
      [] {
        auto g = std::make_unique<CGuestSettings>(CPropertySetPtr(), defaults);
        g->m_id = u"{guid}";
        g->m_displayName = u"Gast";
        g->m_ovrDef = 1;
        g->m_port = 3389;
        g->m_endSessionTimeout = 9;
        g->m_computerName = u"";
        return g;
      },
      [] { return std::make_unique<CGuestSettings>(CPropertySetPtr(), defaults); },
      [](CGuestSettings &) {});
  modeltest::ExpectReadAfterWrite(
      [] {
        auto d = std::make_unique<CDefaultGuestSettings>();
        d->m_onDisconnectTimeout = 1;
        return d;
      },
      [] { return std::make_unique<CDefaultGuestSettings>(); }, [](CDefaultGuestSettings &) {});
}
