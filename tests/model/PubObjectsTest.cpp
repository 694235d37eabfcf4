// Published objects: sites, per-site blocks, icons and replication.
#include <gtest/gtest.h>

#include "core/PropertySetXml.h"
#include "model/PubObjects.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// Builds a per-site element holding only SiteID and PCID, which are the only two keys the
// PerSiteSett cases below set on an element.
CPropertySetPtr Block(uint32_t site, uint32_t pcId) {
  CPropertySetPtr element = CPropertySet::Create();
  element->SetUInt32("SiteID", site);
  element->SetUInt32("PCID", pcId);
  return element;
}

// Writes the whole object in ModeWriteAll into a set that Exchange creates, then renders it as XML
// under RootXML, so two objects can be compared as one string; withIcon is passed straight to
// Exchange.
template <class T>
std::string AllXml(T &object, bool withIcon = false) {
  CPropertySetPtr set;
  object.Exchange(CPropertySetPtr(), set, withIcon, ModeWriteAll);
  return PropertySets::PropertySetToXmlUtf8(set, "RootXML");
}

}  // namespace

TEST(PubObject, ReadingFillsSitesAndDesktopLimits) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("Height", 3000);
  set->SetUInt32("Width", 4096);
  CPubVDI vdi;
  // The source set holds only Height and Width, and no icon is requested. The test expects the
  // site list to default to site 0, a height of 3000 to read as 0, the width of 4096 to be kept,
  // and a block for site 0 to exist after the read.
  vdi.Exchange(CPropertySetPtr(), set, false, ModeRead);
  EXPECT_EQ(vdi.m_sites, std::vector<uint32_t>{0});
  EXPECT_EQ(vdi.m_deskSize.height, 0u);
  EXPECT_EQ(vdi.m_deskSize.width, 4096u);
  EXPECT_EQ(vdi.GetPubType(), 2u);  // constructed 0
  ASSERT_NE(vdi.GetSiteBlock(0, false), nullptr);
}

TEST(PubObject, PerSiteBlocksBySiteId) {
  CPropertySetPtr list = CPropertySet::Create();
  list->SetPropertySet("PerSiteSett0001", Block(5, 50));
  list->SetPropertySet("PerSiteSett0002", Block(0, 10));
  list->SetPropertySet("PerSiteSett0003", Block(5, 0));  // read into the block of the first
  list->SetUInt32("PerSiteSett0004", 1);                 // not a block
  CPropertySetPtr set = CPropertySet::Create();
  set->SetPropertySet("PerSiteSett", list);
  CPCDesktop pc;
  pc.Exchange(CPropertySetPtr(), set, false, ModeRead);
  // Only sites 0 and 5 are expected. The second site-5 element is read into the existing site-5
  // block, so its PCID 0 replaces 50, and the UInt32 entry makes no block.
  ASSERT_EQ(pc.SiteBlocks().size(), 2u);
  EXPECT_EQ(static_cast<CPPSS_PC_Desktop *>(pc.GetSiteBlock(0, false))->m_pcId, 10u);
  auto *site5 = static_cast<CPPSS_PC_Desktop *>(pc.GetSiteBlock(5, false));
  ASSERT_NE(site5, nullptr);
  EXPECT_EQ(site5->m_siteId, 5u);
  EXPECT_EQ(site5->m_pcId, 0u);

  // Written back in site order, numbered from 0001.
  CPropertySetPtr out;
  // Blocks are written sorted by site, 0 then 5, and numbering starts at 0001, so PerSiteSett0002
  // must carry SiteID 5.
  pc.Exchange(CPropertySetPtr(), out, false, ModeWriteAll);
  CPropertySetPtr outList, second;
  ASSERT_TRUE(out->GetPropertySet("PerSiteSett", outList));
  ASSERT_TRUE(outList->GetPropertySet("PerSiteSett0002", second));
  uint32_t site = 0;
  EXPECT_TRUE(second->GetUInt32("SiteID", site));
  EXPECT_EQ(site, 5u);
}

TEST(PubObject, ReadAfterWriteKeepsEverySite) {
  CPubApplication app;
  app.m_name = u"Word";
  app.m_sites = {0, 2};
  app.m_winType = 1;
  app.m_repShortcut = 1;
  app.m_icon = {1, 2, 3};
  app.m_iconSize = 3;
  auto *site0 = static_cast<CPPSS_TS_App *>(app.GetSiteBlock(0, true));
  site0->m_shortcuts.desktopShrt = 1;
  site0->m_defaultAttributes.target = u"word.exe";
  auto *site2 = static_cast<CPPSS_TS_App *>(app.GetSiteBlock(2, true));
  site2->m_siteId = 2;
  site2->m_display.depth = 4;
  CPropertySetPtr set;
  app.Exchange(CPropertySetPtr(), set, true, ModeWriteAll);
  CPubApplication back;
  back.Exchange(CPropertySetPtr(), set, true, ModeRead);
  // Site 2's block never sets a shortcut, yet after the write and read it is expected to hold
  // desktopShrt 1 from site 0 beside its own depth 4. Matching the full XML with the icon also
  // proves that both sites and the three icon bytes survive.
  EXPECT_EQ(AllXml(back, true), AllXml(app, true));
  auto *back2 = static_cast<CPPSS_TS_App *>(back.GetSiteBlock(2, false));
  ASSERT_NE(back2, nullptr);
  EXPECT_EQ(back2->m_shortcuts.desktopShrt, 1u);  // replicated from site 0
  EXPECT_EQ(back2->m_display.depth, 4u);
  EXPECT_EQ(back.m_icon, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(PubObject, IconWithWrongSizeIsIgnored) {
  CPropertySetPtr set = CPropertySet::Create();
  const uint8_t bytes[] = {1, 2, 3, 4};
  // The icon has 4 bytes but IconSize claims 3. The read is expected to drop the icon, and the
  // next write then leaves out the Icon key entirely.
  set->SetBinary("Icon", bytes, 4);
  set->SetUInt32("IconSize", 3);
  CPubFolder folder;
  folder.Exchange(CPropertySetPtr(), set, true, ModeRead);
  EXPECT_TRUE(folder.m_icon.empty());
  CPropertySetPtr out;
  folder.Exchange(CPropertySetPtr(), out, true, ModeWriteAll);
  EXPECT_EQ(out->GetType("Icon"), PropertySets::PS_TYPE_NONE);
}

TEST(PubObject, BlockWithoutTargetBorrowsAnother) {
  CPubApplication app;
  // Only site 4 is given default attributes. Site 0's block, created afterwards, is expected to
  // copy server ID 7 and target t.exe from it.
  static_cast<CPPSS_TS_App *>(app.GetSiteBlock(4, true))->m_defaultAttributes = {7, u"t.exe", u"d",
                                                                                 u"p"};
  auto *site0 = static_cast<CPPSS_TS_App *>(app.GetSiteBlock(0, true));
  EXPECT_EQ(site0->m_defaultAttributes.serverId, 7u);
  EXPECT_EQ(site0->m_defaultAttributes.target, u"t.exe");
}
