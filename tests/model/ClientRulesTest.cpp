// Client rules and the user and group list.
#include <gtest/gtest.h>

#include "model/ClientRules.h"
#include "model/RoundTrip.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// BusyRule fills the scalars, a text with a non-ASCII letter, the user and group list, both
// gateway and MAC lists and one cleared connection flag, so a round trip covers each of them.
std::unique_ptr<CClientRuleDetails> BusyRule() {
  auto rule = std::make_unique<CClientRuleDetails>();
  rule->m_name = u"Branch";
  rule->m_desc = u"Außenstelle";
  rule->m_data = u"d";
  rule->m_ldap = 0;
  rule->m_order = 4;
  rule->m_enable = 0;
  rule->m_settingsId = 9;
  rule->m_clntOpts = 1;
  rule->m_frmOpts = 0;
  rule->m_ctrlSett = 3;
  rule->m_usersGrpsList = {{u"Staff", u"group", u""}, {u"alice", u"user", u"DOM\\alice"}};
  rule->m_gwRule = 1;
  rule->m_gwList.AddServer(u"gw", 443);
  rule->m_gwList.AddServer(u"fe80::2", 0);
  rule->m_macRule = 1;
  rule->m_macList = {u"00-11-22-33-44-55", u"66-77-88-99-AA-BB"};
  // Clearing flag 3 removes one bit from the ConnProp mask written for this rule.
  rule->m_connProps[3] = 0;
  return rule;
}

// U32 first checks that the key is stored as UInt32. If the read fails, 0xDEAD is returned, which
// makes a missing key visible in the comparison.
uint32_t U32(const CPropertySetPtr &set, const char *key) {
  uint32_t v = 0xDEAD;
  EXPECT_EQ(set->GetType(key), PropertySets::PS_TYPE_UINT32) << key;
  set->GetUInt32(key, v);
  return v;
}

}  // namespace

TEST(ClientRule, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyRule, [] { return std::make_unique<CClientRuleDetails>(); },
      [](CClientRuleDetails &rule) { rule.m_macList.clear(); });
  // A default-constructed rule must also round trip in every mode, with nothing to adjust.
  modeltest::ExpectReadAfterWrite([] { return std::make_unique<CClientRuleDetails>(); },
                                  [] { return std::make_unique<CClientRuleDetails>(); },
                                  [](CClientRuleDetails &) {});
}

TEST(ClientRule, ReadingResetsTheRuleFirst) {
  // The rule starts from BusyRule and reads a set holding only ConnProp 511. Every field must
  // return to the value a fresh rule has; 511 is the fresh rule's mask, with all nine flag bits
  // set.
  CClientRuleDetails rule = *BusyRule();
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("ConnProp", 511);
  rule.Exchange(set, ModeRead);
  CClientRuleDetails fresh;
  EXPECT_EQ(modeltest::WriteAllXml(rule), modeltest::WriteAllXml(fresh));
}

// When ConnProp is absent or not a number, the mask is derived from ClntOpts and FrmOpts. 0/1
// gives 499, 1/0 gives 12, and 1/1 and 0/0 give 511. When the mask is derived for 1/0, FrmOpts is
// set to 1. A UInt32 or Int32 ConnProp is taken as the mask, and FrmOpts keeps its read value.
TEST(ClientRule, ConnPropDerivedFromOptionsWhenAbsent) {
  struct Case {
    uint32_t clntOpts, frmOpts;
    void (*put)(CPropertySetPtr &);
    uint32_t mask, frmOptsAfter;
  } cases[] = {
      {0, 1, [](CPropertySetPtr &) {}, 499, 1},
      {1, 0, [](CPropertySetPtr &) {}, 12, 1},
      {1, 1, [](CPropertySetPtr &) {}, 511, 1},
      {0, 0, [](CPropertySetPtr &) {}, 511, 0},  // unsettled combination: all
      {1, 0, [](CPropertySetPtr &s) { s->SetWString("ConnProp", u"7"); }, 12,
       1},  // text is no mask
      {1, 0, [](CPropertySetPtr &s) { s->SetUInt32("ConnProp", 5); }, 5, 0},
      {0, 1, [](CPropertySetPtr &s) { s->SetInt32("ConnProp", 6); }, 6, 1},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    set->SetUInt32("ClntOpts", c.clntOpts);
    set->SetUInt32("FrmOpts", c.frmOpts);
    c.put(set);
    CClientRuleDetails rule;
    rule.Exchange(set, ModeRead);
    EXPECT_EQ(rule.ConnPropMask(), c.mask) << c.clntOpts << "/" << c.frmOpts;
    EXPECT_EQ(rule.m_frmOpts, c.frmOptsAfter);
    CPropertySetPtr out;
    rule.Exchange(out, ModeWriteChanged);
    // ConnProp is written even in ModeWriteChanged, whatever its value.
    EXPECT_EQ(U32(out, "ConnProp"), c.mask);  // written in every mode
  }
}

// Each of the nine m_connProps entries maps to one bit, with entry i at bit i. Clearing entry 0
// gives 511 - 1 = 510. Setting it back to any non-zero value and clearing entry 8 gives 511 - 256
// = 255.
TEST(ClientRule, ConnPropBitPerFlag) {
  CClientRuleDetails rule;
  rule.m_connProps[0] = 0;
  CPropertySetPtr set;
  rule.Exchange(set, ModeWriteAll);
  EXPECT_EQ(U32(set, "ConnProp"), 510u);
  rule.m_connProps[0] = 7;  // any non-zero flag is one bit
  rule.m_connProps[8] = 0;
  rule.Exchange(set, ModeWriteAll);
  EXPECT_EQ(U32(set, "ConnProp"), 255u);
}

TEST(UserFilterList, WritesNumberedElementsOnlyWhatChanged) {
  // In ModeWriteChanged the elements are written as nested sets "item_0001", "item_0002", numbered
  // from 1 with four digits, each holding only its non-default fields. The second entry therefore
  // has "Name" and "User".
  std::vector<CUserFilterEntry> list = {{u"Staff", u"group", u""}, {u"Ops", u"group", u"u1"}};
  CPropertySetPtr set;
  ExchangeUserFilterList(set, ModeWriteChanged, "UsersGrpsList", list);
  CPropertySetPtr items, first, second;
  ASSERT_TRUE(set->GetPropertySet("UsersGrpsList", items));
  ASSERT_TRUE(items->GetPropertySet("item_0001", first));
  ASSERT_TRUE(items->GetPropertySet("item_0002", second));
  EXPECT_EQ(items->Count(), 2u);
  EXPECT_EQ(first->Count(), 1u);  // "Name" only: "TYPE" is at its default
  EXPECT_EQ(second->Count(), 2u);
  EXPECT_EQ(second->GetType("User"), PropertySets::PS_TYPE_WSTRING);

  // An element at every default writes nothing in this mode, and so no list.
  std::vector<CUserFilterEntry> blank(1);
  // A one-element list whose element is all defaults writes no element and no list key, so the
  // handle stays null. An empty list in template mode likewise creates nothing.
  CPropertySetPtr none;
  ExchangeUserFilterList(none, ModeWriteChanged, "UsersGrpsList", blank);
  EXPECT_FALSE(none);
  std::vector<CUserFilterEntry> empty;
  ExchangeUserFilterList(none, ModeWriteTemplate, "UsersGrpsList", empty);
  EXPECT_FALSE(none);  // no template descriptor
}

TEST(UserFilterList, ReadsInNameOrderAndAppends) {
  // The elements are inserted as "b" then "a", but reading yields "a" before "b", so it goes by
  // entry name. The UInt32 entry is skipped because it is not a set.
  CPropertySetPtr items = CPropertySet::Create();
  for (const char *name : {"b", "a"}) {
    CPropertySetPtr element = CPropertySet::Create();
    element->SetString("Name", name);
    items->SetPropertySet(name, element);
  }
  items->SetUInt32("not-a-set", 1);
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("UsersGrpsList", items);
  std::vector<CUserFilterEntry> list = {{u"kept", u"user", u""}};
  // Reading appends after the existing "kept" entry, which gives three entries.
  ExchangeUserFilterList(set, ModeRead, "UsersGrpsList", list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].name, u"a");
  EXPECT_EQ(list[1].type, u"group");  // absent: default
  EXPECT_EQ(list[2].name, u"b");
}
