// Second-level authentication settings and their provider blocks.
#include <gtest/gtest.h>

#include "model/RoundTrip.h"
#include "model/SecondLevelAuth.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Builds a RADIUS attribute property set with "Type" and "name" keys, in the form CRadiusAttrInfo
// reads from it.
CPropertySetPtr Attr(uint32_t type, const char16_t *name) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("Type", type);
  set->SetWString("name", name);
  return set;
}

// Moves fields in every block away from their defaults so the round trip exercises them all. The
// first attribute's id is set to 0xFFFF after construction to reach the top of its 16-bit range.
std::unique_ptr<CSecLevAuthSettings> BusySettings() {
  auto s = std::make_unique<CSecLevAuthSettings>();
  s->m_deepnet.m_serverPath = u"dn.example";
  s->m_deepnet.m_dnType = 2;
  s->m_safenet.m_usrStre = "store";
  s->m_safenet.m_webServURL = "http://tms.example/x";
  s->m_radius.m_server = u"radius";
  s->m_radius.m_secret = u"s3cret";
  s->m_radius.m_attributes.emplace_back(Attr(26, u"vendor"));
  s->m_radius.m_attributes.back().m_id = 0xFFFF;
  s->m_radius.m_attributes.emplace_back(Attr(1, u"user"));
  s->m_type = 3;
  s->m_excClMAC = 1;
  s->m_excClMACLst = {u"00-11", u"22-33"};
  s->m_secLevExclLst = {{u"Admins", u"group", u""}};
  s->m_excClIPsLst = {{1, 2}};
  s->m_excClIPsv6Lst = {{u"::1", u"::2"}};
  s->m_excGWIPsLst.AddServer(u"gw", 443);
  return s;
}

}  // namespace

// The busy settings are checked against a fresh object in each write mode; the last lambda empties
// the MAC exclusion list on the object it is given.
TEST(SecLevAuth, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusySettings, [] { return std::make_unique<CSecLevAuthSettings>(); },
      [](CSecLevAuthSettings &s) { s.m_excClMACLst.clear(); });
}

// The constructed dnType of 0 differs from the exchange default of 1, so ModeWriteChanged writes
// DNType for an untouched object. Reading an empty set then replaces constructed values with
// exchange defaults.
TEST(SecLevAuth, AbsentBlocksTakeExchangeDefaults) {
  CSecLevAuthSettings s;
  EXPECT_EQ(s.m_deepnet.m_dnType, 0u);
  CPropertySetPtr changed;
  s.Exchange(changed, ModeWriteChanged);
  CPropertySetPtr deepnet;
  ASSERT_TRUE(changed->GetPropertySet("Deepnet", deepnet));
  uint32_t dnType = 9;
  EXPECT_TRUE(deepnet->GetUInt32("DNType", dnType));
  EXPECT_EQ(dnType, 0u);  // differs from the exchange default 1

  // m_ctfu is set to 5 first so the read visibly resets it to 0 rather than leaving it alone.
  s.m_safenet.m_ctfu = 5;
  CPropertySetPtr empty = CPropertySet::Create();
  s.Exchange(empty, ModeRead);
  EXPECT_EQ(s.m_deepnet.m_dnType, 1u);
  EXPECT_EQ(s.m_safenet.m_ctfu, 0u);
  // An absent port reads as 1812, the exchange default.
  EXPECT_EQ(s.m_radius.m_port, 1812u);
}

// Safenet texts are narrow strings, so they are written as PS_TYPE_STRING.
TEST(SecLevAuth, SafenetTextsAreNarrow) {
  CSafenetSettings safenet;
  CPropertySetPtr set;
  safenet.Exchange(set, ModeWriteAll);
  EXPECT_EQ(set->GetType("ServerPath"), PropertySets::PS_TYPE_STRING);
  CPropertySetPtr changed;
  safenet.Exchange(changed, ModeWriteChanged);
  // A freshly constructed block matches every exchange default, so the pointer stays null instead
  // of holding an empty set.
  EXPECT_FALSE(changed);  // nothing differs

  CPropertySetPtr wide = CPropertySet::Create();
  wide->SetWString("ServerPath", u"http://h\u00E9/otp");
  // A wide value is converted to UTF-8 on read: U+00E9 becomes the bytes C3 A9.
  safenet.Exchange(wide, ModeRead);
  EXPECT_EQ(safenet.m_serverPath, "http://h\xC3\xA9/otp");
}

// Child sets are read in key order, not insertion order, so attr0001 comes first. The "attr" child
// carrying ObjectName is a descriptor and does not become an attribute.
TEST(SecLevAuth, RadiusAttributesInNameOrderWithoutDescriptor) {
  CPropertySetPtr attrs = CPropertySet::Create();
  attrs->SetPropertySet("attr0002", Attr(2, u"second"));
  attrs->SetPropertySet("attr0001", Attr(1, u"first"));
  CPropertySetPtr descriptor = CPropertySet::Create();
  descriptor->SetWString("ObjectName", u"attr");
  attrs->SetPropertySet("attr", descriptor);
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("Attr", attrs);
  CRadiusSettings radius;
  radius.Exchange(set, ModeRead);
  ASSERT_EQ(radius.m_attributes.size(), 2u);
  EXPECT_EQ(radius.m_attributes[0].m_name, u"first");
  EXPECT_EQ(radius.m_attributes[1].m_name, u"second");
}

// Only numeric "id" values are used, cut to 16 bits: 0x12345 keeps 0x2345, and signed -2 becomes
// 0xFFFE. The text "5" is not converted and leaves 0.
TEST(SecLevAuth, RadiusAttributeIdIsSixteenBits) {
  struct Case {
    const char *what;
    void (*put)(CPropertySetPtr &);
    uint16_t expected;
  } cases[] = {
      {"absent", [](CPropertySetPtr &) {}, 0},
      {"0x12345", [](CPropertySetPtr &s) { s->SetUInt32("id", 0x12345); }, 0x2345},
      {"signed", [](CPropertySetPtr &s) { s->SetInt32("id", -2); }, 0xFFFE},
      {"text is not converted", [](CPropertySetPtr &s) { s->SetWString("id", u"5"); }, 0},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    c.put(set);
    CRadiusAttrInfo attr(set);
    EXPECT_EQ(attr.m_id, c.expected) << c.what;
    // No case sets "Type", so m_type takes its default of 1 every time.
    EXPECT_EQ(attr.m_type, 1u);
  }
}
