// Per-site blocks of published resources: which block carries a replicated
// part, server attributes, selected guests, filter lists.
#include <gtest/gtest.h>

#include "model/PubObjects.h"
#include "model/RoundTrip.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Returns absent when the set is null or lacks the key; with the default, any missing key fails
// the equality checks that use it.
uint32_t U32(const CPropertySetPtr &set, const char *key, uint32_t absent = 0xDEAD) {
  uint32_t v = absent;
  if (set) set->GetUInt32(key, v);
  return v;
}

// A block of a site other than 0 without an owner writes every part itself.
std::unique_ptr<CPPSS_VDI_DesktopApp> BusyVdiAppBlock() {
  // Every list and part is given a value so that each one has something to write and to read back.
  auto b = std::make_unique<CPPSS_VDI_DesktopApp>(nullptr);
  b->m_enabled = 0;
  b->m_siteId = 4;
  b->m_filters.fltUser = 1;
  b->m_filters.users = {{u"Staff", u"group", u""}};
  // The second client name is empty, so an empty string inside a list must also survive the round
  // trip.
  b->m_filters.clients = {{u"pc-1"}, {u""}};
  b->m_filters.ip = {{0x0A000001, 0x0A0000FF}};
  b->m_filters.ipv6 = {{u"fe80::1", u"fe80::ff"}};
  b->m_filters.macs = {{u"00-11"}};
  b->m_filters.gateways = {{u"gw"}};
  b->m_shortcuts.desktopShrt = 1;
  b->m_shortcuts.startPath = u"Apps";
  b->m_guestOS = 2;
  b->m_matchingMode = 3;
  b->m_poolId = 7;
  b->m_prsistnt = 0;
  b->m_guestsList0 = {{1, u"g1", u"G1", u"h1", 0}, {2, u"g2", u"", u"", 0}};
  b->m_guestsList1 = {{3, u"g3", u"", u"h3", 1}};
  b->m_app.target = u"C:\\app.exe";
  b->m_app.winType = 2;
  b->m_app.ext.Add(u"txt", 1, u"");
  return b;
}

std::unique_ptr<CPPSS_TS_App> BusyAppBlock() {
  // Site 2 publishes to groups 5 and 6, with default attributes for server 0 and one override for
  // server 9.
  auto b = std::make_unique<CPPSS_TS_App>(nullptr);
  b->m_siteId = 2;
  b->m_publishTo.publishType = 1;
  b->m_publishTo.groups = {5, 6};
  b->m_display.depth = 3;
  b->m_licensing.noShare = 1;
  b->m_enableExt = 1;
  b->m_ext.Add(u"doc", 1, u"x");
  b->m_defaultAttributes = {0, u"word.exe", u"C:\\", u"/q"};
  b->m_serverOverrides = {{9, u"word9.exe", u"", u""}};
  return b;
}

}  // namespace

// The VDI app block's dropLists changes nothing, so even its template output must carry every
// list. For the TS app block, only the publish-to group list is expected to be missing after
// template mode.
TEST(PubSiteBlock, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      BusyVdiAppBlock, [] { return std::make_unique<CPPSS_VDI_DesktopApp>(nullptr); },
      [](CPPSS_VDI_DesktopApp &) {});
  modeltest::ExpectReadAfterWrite(
      BusyAppBlock, [] { return std::make_unique<CPPSS_TS_App>(nullptr); },
      [](CPPSS_TS_App &b) { b.m_publishTo.groups.clear(); });
}

TEST(PubSiteBlock, SiteZeroWritesOnlyReplicatedParts) {
  for (uint32_t rep : {0u, 1u}) {
    CPubApplication app;
    app.m_repDisplay = rep;
    CPPSS_Base *block = app.GetSiteBlock(0, true);
    CPropertySetPtr set;
    // The set starts null and is used afterwards, so the write is relied on to create it. Enabled
    // is expected as 1 in both runs, and Depth only when m_repDisplay is 1.
    block->Exchange(set, ModeWriteAll);
    EXPECT_EQ(U32(set, "Enabled"), 1u);
    EXPECT_EQ(set->GetType("Depth") != PropertySets::PS_TYPE_NONE, rep == 1) << rep;
    EXPECT_EQ(set->GetType("NoShare"), PropertySets::PS_TYPE_NONE);  // licensing not replicated
  }
}

TEST(PubSiteBlock, ReplicatedPartIsReadFromSiteZero) {
  CPubApplication app;
  app.m_repLicensing = 1;
  static_cast<CPPSS_TS_App *>(app.GetSiteBlock(0, true))->m_licensing.noShare = 0;
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("SiteID", 3);
  set->SetUInt32("NoShare", 1);
  set->SetUInt32("Depth", 8);
  // NewSiteBlock reads an element for site 3. With m_repLicensing set, the element's NoShare 1 is
  // expected to lose to site 0's 0, while Depth 8 is taken from the element because display is not
  // replicated here.
  std::unique_ptr<CPPSS_Base> block = app.NewSiteBlock(set);
  auto &site3 = static_cast<CPPSS_TS_App &>(*block);
  EXPECT_EQ(site3.m_licensing.noShare, 0u);  // site 0's value
  EXPECT_EQ(site3.m_display.depth, 8u);      // not replicated: its own
}

TEST(PubSiteBlock, ServerAttributesDefaultFirst) {
  CPPSS_TS_App fresh(nullptr);
  CPropertySetPtr out;
  fresh.Exchange(out, ModeWriteAll);
  CPropertySetPtr list, first;
  // A fresh block still writes SrvAtt: a single item of four keys whose ServerID 0 marks the
  // default attributes.
  ASSERT_TRUE(out->GetPropertySet("SrvAtt", list));
  ASSERT_TRUE(list->GetPropertySet("item_0001", first));
  EXPECT_EQ(list->Count(), 1u);
  EXPECT_EQ(first->Count(), 4u);
  EXPECT_EQ(U32(first, "ServerID"), 0u);

  CPropertySetPtr two = CPropertySet::Create();
  // The items are inserted as item_0002 then item_0001. Expecting a.exe as the default shows that
  // the item name decides, not the insertion order.
  for (auto [name, target] : {std::pair{"item_0002", u"b.exe"}, std::pair{"item_0001", u"a.exe"}}) {
    CPropertySetPtr element = CPropertySet::Create();
    element->SetWString("Target", target);
    two->SetPropertySet(name, element);
  }
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("SrvAtt", two);
  auto block = NewBlock<CPPSS_TS_App>(nullptr, set);
  EXPECT_EQ(block->m_defaultAttributes.target, u"a.exe");
  ASSERT_EQ(block->m_serverOverrides.size(), 1u);
  EXPECT_EQ(block->m_serverOverrides[0].target, u"b.exe");
}

TEST(PubSiteBlock, SelectedGuestsNumberedAcrossBothLists) {
  auto block = BusyVdiAppBlock();
  CPropertySetPtr set;
  // Template mode still writes the selected guests. Numbering runs on from list 0, so g1 and g2
  // are Guest0001 and Guest0002, g3 of list 1 is Guest0003 with Typ 1, and a "Guest" descriptor
  // element sits beside them.
  block->Exchange(set, ModeWriteTemplate);
  CPropertySetPtr guests, g3, descriptor;
  ASSERT_TRUE(set->GetPropertySet("SelectedGuests", guests));
  ASSERT_TRUE(guests->GetPropertySet("Guest0003", g3));
  EXPECT_EQ(U32(g3, "Typ"), 1u);
  ASSERT_TRUE(guests->GetPropertySet("Guest", descriptor));
  EXPECT_EQ(U32(descriptor, "ObjectType"), 0xFF00000Du);

  // The output of a VDI app block is read into a VDI desktop block. The descriptor must not count
  // as a guest, and g3's Typ 1 places it in list 1.
  CPPSS_VDI_Desktop back(nullptr);
  back.Exchange(set, ModeRead);
  EXPECT_EQ(back.m_guestsList0.size(), 2u);  // the descriptor is no guest
  ASSERT_EQ(back.m_guestsList1.size(), 1u);
  EXPECT_EQ(back.m_guestsList1[0].guestId, u"g3");
}

TEST(PubSiteBlock, AbsentValuesTakeExchangeDefaults) {
  CPropertySetPtr set = CPropertySet::Create();
  // Nothing but the size is given, so pool ID, persistence and start path take their exchange
  // defaults. A height of 2049 is expected to read as 0 while width 4096 is kept.
  set->SetUInt32("Height", 2049);
  set->SetUInt32("Width", 4096);
  auto vdi = NewBlock<CPPSS_VDI_Desktop>(nullptr, set);
  EXPECT_EQ(vdi->m_poolId, 0xFFFFFFFFu);
  EXPECT_EQ(vdi->m_prsistnt, 1u);
  EXPECT_EQ(vdi->m_shortcuts.startPath, u"Vello Remote Desktops & Applications\\%Groups%");
  auto pc = NewBlock<CPPSS_PC_Desktop>(nullptr, set);
  EXPECT_EQ(pc->m_deskSize.height, 0u);
  EXPECT_EQ(pc->m_deskSize.width, 4096u);
}

TEST(PubSiteBlock, IPv4RangeBoundsKeepTheirValueWhenAbsent) {
  CPropertySetPtr element = CPropertySet::Create();
  // The element holds only To, given as the string "42". The read is expected to parse it to 42
  // and leave the absent From at 0.
  element->SetWString("To", u"42");
  CPropertySetPtr items = CPropertySet::Create();
  items->SetPropertySet("item_0001", element);
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("ExcClIPsLst", items);
  std::vector<CIPv4Range> list;
  ExchangeIPv4RangeList(set, ModeRead, "ExcClIPsLst", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].from, 0u);
  EXPECT_EQ(list[0].to, 42u);
}
