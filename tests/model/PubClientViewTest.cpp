// Client views and launch infos of published objects: which site's block they
// describe, what is inherited from the farm defaults, what each kind adds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/FlatKeys.h"
#include "common/LogCapture.h"
#include "model/PubDefaults.h"
#include "model/PubObjects.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using testkeys::Sorted;

namespace {

// Flattens a set to sorted "path type value" lines. A null set gives no lines.
std::vector<std::string> Keys(const CPropertySetPtr &set) {
  std::vector<std::string> lines;
  if (set) testkeys::Flatten(set, "", lines);
  return Sorted(lines);
}

// Sets the process-wide current site for one test.
class CurrentSite {
 public:
  // Site 0 is the one the other tests give their blocks, so the destructor returns CurrentSiteID
  // to 0 for them.
  explicit CurrentSite(uint32_t site) { CurrentSiteID = site; }
  ~CurrentSite() { CurrentSiteID = 0; }
};

template <class T>
std::unique_ptr<T> Named(const char16_t *name) {
  // id 12 and description "d" are the values behind the "common" lines expected in the views.
  auto object = std::make_unique<T>();
  object->m_id = 12;
  object->m_name = name;
  object->m_description = u"d";
  return object;
}

}  // namespace

// Each kind's view for a block of site 0 with its defaults.
TEST(PubClientView, EveryKindWritesItsKeys) {
  const std::vector<std::string> common = {"Description s d", "ID u 12"};
  // These are the shortcut values a fresh block writes for an application or desktop. A folder
  // writes none of them.
  const std::vector<std::string> shortcuts = {
      "DesktopShrt u 0", "StartPath s Vello Remote Desktops & Applications\\%Groups%",
      "StartShrt u 1", "StartUpShrt u 0"};
  // "Hight" is the key as written, and the test expects it with that spelling.
  const std::vector<std::string> deskSize = {
      "DeskSize/Hight u 600", "DeskSize/UseAvailableArea u 1", "DeskSize/Width u 800"};
  struct Case {
    const char *kind;
    std::function<std::unique_ptr<CPubObject>()> make;
    std::vector<std::vector<std::string>> parts;
  };
  const std::vector<Case> cases = {
      {"folder", [] { return Named<CPubFolder>(u"f"); }, {common, {"Name s f", "Type u 1"}}},
      {"application",
       [] { return Named<CPubApplication>(u"a"); },
       {common, shortcuts, {"Name s a", "Type u 2"}}},
      {"PC desktop (size of the block)",
       [] {
         auto pc = Named<CPCDesktop>(u"p");
         // For a PC desktop, the size is written from the site block's m_deskSize.
         static_cast<CPPSS_PC_Desktop *>(pc->GetSiteBlock(0, true))->m_deskSize = {1, 600, 800};
         return pc;
       },
       {common, shortcuts, deskSize, {"Name s p", "Type u 3"}}},
      {"VDI desktop (size of the object)",
       [] {
         auto vdi = Named<CPubVDIApp>(u"v");
         // For a VDI desktop, the size comes from the object's own m_deskSize. The block is still
         // created, because a view needs one for site 0.
         vdi->m_deskSize = {1, 600, 800};
         vdi->GetSiteBlock(0, true);
         return vdi;
       },
       {common, shortcuts, deskSize, {"Name s v", "Type u 3"}}},
  };
  for (const Case &c : cases) {
    std::unique_ptr<CPubObject> object = c.make();
    // Makes sure a site-0 block exists. For the two desktops it was already created inside make.
    object->GetSiteBlock(0, true);
    CPropertySetPtr set;
    // With no farm defaults, every value comes from the block itself. Both desktop kinds expect
    // Type 3.
    EXPECT_TRUE(object->WriteClientView(set, nullptr)) << c.kind;
    std::vector<std::string> expected;
    for (const auto &part : c.parts) expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Keys(set), Sorted(expected)) << c.kind;
  }
}

// Only an enabled block of the current site makes a view.
TEST(PubClientView, NoViewWithoutAnEnabledCurrentBlock) {
  struct Case {
    const char *what;
    uint32_t currentSite;
    uint32_t blockSite;
    uint32_t enabled;
  };
  const Case cases[] = {
      {"block disabled", 0, 0, 0},
      {"no block of the current site", 3, 0, 1},
      {"enabled block of the current site", 3, 3, 1},
  };
  for (const Case &c : cases) {
    // The guard resets the site at the end of each iteration, so cases do not leak into each
    // other.
    CurrentSite current(c.currentSite);
    CPubApplication app;
    app.GetSiteBlock(c.blockSite, true)->m_enabled = c.enabled;
    CPropertySetPtr set;
    const bool wrote = app.WriteClientView(set, nullptr);
    // A view is written only when the block is enabled and belongs to the current site. In the
    // second case the block is enabled but for site 0 while site 3 is current, so nothing is
    // written.
    EXPECT_EQ(wrote, c.enabled && c.currentSite == c.blockSite) << c.what;
    EXPECT_EQ(static_cast<bool>(set), wrote) << c.what;  // nothing written, not even the set
    // Looking for the current site's block during WriteClientView adds no block, so only the block
    // made above exists.
    EXPECT_EQ(app.SiteBlocks().size(), 1u) << c.what;    // the view creates no block
  }
}

TEST(PubClientView, ShortcutsInheritedFromTheFarmDefaults) {
  CPubDefaultsSettings defaults;
  defaults.m_shortcuts.desktopShrt = 0;
  defaults.m_shortcuts.startShrt = 1;
  defaults.m_shortcuts.startPath = u"farm";
  struct Case {
    uint32_t inherit;
    bool withDefaults;
    const char *expectedPath;
    uint32_t expectedDesktop;
  };
  // The farm values are taken only when inheritShortcuts is set and defaults are passed. Block and
  // farm use opposite flags, which shows which side each value came from.
  const Case cases[] = {
      {1, true, "farm", 0},
      {0, true, "block", 1},
      {1, false, "block", 1},  // nothing to inherit from
  };
  for (const Case &c : cases) {
    CPCDesktop pc;
    auto *block = static_cast<CPPSS_Shortcuts *>(pc.GetSiteBlock(0, true));
    block->m_shortcuts = {};
    block->m_shortcuts.desktopShrt = 1;
    block->m_shortcuts.startShrt = 0;
    block->m_shortcuts.startPath = u"block";
    block->m_shortcuts.inheritShortcuts = c.inherit;
    CPropertySetPtr set;
    ASSERT_TRUE(pc.WriteClientView(set, c.withDefaults ? &defaults : nullptr));
    std::u16string path;
    PropertySets::GetText(set, "StartPath", path);
    uint32_t desktop = 9, start = 9;
    set->GetUInt32("DesktopShrt", desktop);
    set->GetUInt32("StartShrt", start);
    EXPECT_EQ(path, qz::Utf8ToUtf16(c.expectedPath)) << c.inherit << c.withDefaults;
    EXPECT_EQ(desktop, c.expectedDesktop);
    // The farm and the block each set exactly one of the two flags, so start is always the
    // opposite of desktop.
    EXPECT_EQ(start, 1 - c.expectedDesktop);
  }
}

TEST(PubClientView, ApplicationListsOnlyCheckedExtensionsWhenEnabled) {
  for (uint32_t enableExt : {0u, 1u}) {
    qztest::LogCapture log;
    CPubApplication app;
    app.m_name = u"Edit";
    auto *block = static_cast<CPPSS_TS_App *>(app.GetSiteBlock(0, true));
    block->m_enableExt = enableExt;
    // The middle argument marks an extension. Only "log" has it set to 1, so only that one is
    // expected in the list.
    block->m_ext.Add(u"txt", 0, u"");
    block->m_ext.Add(u"log", 1, u"x");
    CPropertySetPtr set;
    ASSERT_TRUE(app.WriteClientView(set, nullptr));
    std::vector<std::string> ext;
    for (const std::string &line : Keys(set))
      if (line.rfind("Ext", 0) == 0) ext.push_back(line);
    if (enableExt) {
      // The one marked extension is renumbered as Ext0001, while the log line still counts both
      // added extensions. With m_enableExt at 0, neither the list nor the log line appears.
      EXPECT_EQ(ext, (std::vector<std::string>{"Ext/Ext0001/Ext s log", "Ext/Ext0001/b_Ext u 1",
                                               "Ext/Ext0001/x_Ext s x"}));
      EXPECT_EQ(log.Count("Edit: has 2 associated extensions"), 1);
    } else {
      EXPECT_TRUE(ext.empty());
      EXPECT_EQ(log.Count("associated extensions"), 0);
    }
  }
}

// ---- launch info ---------------------------------------------------------------

namespace {

// The block and the defaults differ in licensing and in every display value, so each written key
// shows which of the two it came from.
struct AppFixture {
  CPubApplication app;
  CPPSS_TS_App *block;
  CPubDefaultsSettings defaults;

  AppFixture() {
    app.m_id = 5;
    app.m_name = u"Calc";
    block = static_cast<CPPSS_TS_App *>(app.GetSiteBlock(0, true));
    block->m_licensing.noShare = 1;
    block->m_display = {};
    block->m_display.depth = 3;
    block->m_display.height = 600;
    block->m_display.width = 800;
    defaults.m_licensing.noShare = 0;
    defaults.m_display.depth = 4;
    defaults.m_display.height = 768;
    defaults.m_display.width = 1024;
    defaults.m_display.waitForPrinters = 1;
    defaults.m_display.waitForPrintersTimeout = 30;
  }
};

}  // namespace

TEST(PubLaunchInfo, ApplicationTakesInheritedValuesFromTheDefaults) {
  const std::vector<std::string> base = {"Gen/ID u 5", "Gen/Name s Calc"};
  const std::vector<std::string> blockDisplay = {"Gen/Depth u 3", "Gen/Height u 600",
                                                 "Gen/Width u 800", "Gen/WaitForPrinters u 0",
                                                 "Gen/WaitForPrintersTimeout u 20"};
  const std::vector<std::string> farmDisplay = {"Gen/Depth u 4", "Gen/Height u 768",
                                                "Gen/Width u 1024", "Gen/WaitForPrinters u 1",
                                                "Gen/WaitForPrintersTimeout u 30"};
  struct Case {
    const char *what;
    bool withDefaults;
    uint32_t inheritLicening, inheritDisplay;
    std::vector<std::vector<std::string>> parts;
  };
  const std::vector<Case> cases = {
      {"both inherited", true, 1, 1, {base, {"Gen/NoShare u 0"}, farmDisplay}},
      {"neither inherited", true, 0, 0, {base, {"Gen/NoShare u 1"}, blockDisplay}},
      {"licensing only", true, 1, 0, {base, {"Gen/NoShare u 0"}, blockDisplay}},
      // Without defaults the block's display settings go as far as they differ from theirs.
      {"no defaults",
       false,
       1,
       0,
       {base,
        {"Gen/NoShare u 1", "Gen/Depth u 3", "Gen/Height u 600", "Gen/Width u 800",
         "Gen/InheritDisplay u 0"}}},
  };
  for (const Case &c : cases) {
    AppFixture f;
    f.block->m_licensing.inheritLicening = c.inheritLicening;
    f.block->m_display.inheritDisplay = c.inheritDisplay;
    CPropertySetPtr set;
    f.app.WriteLaunchInfo(set, false, c.withDefaults ? &f.defaults : nullptr);
    std::vector<std::string> expected;
    for (const auto &part : c.parts) expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(Keys(set), Sorted(expected)) << c.what;
  }
}

TEST(PubLaunchInfo, ApplicationIconOnlyWhenSmall) {
  struct Case {
    uint32_t bytes, size;
    bool sent;
  };
  const Case cases[] = {
      {0, 0, false}, {3, 3, true}, {59999, 59999, true}, {60000, 60000, false}, {4, 3, false}};
  for (const Case &c : cases) {
    AppFixture f;
    // The bytes are all 7. Only how many there are matters here.
    f.app.m_icon.assign(c.bytes, 7);
    f.app.m_iconSize = c.size;
    CPropertySetPtr set;
    f.app.WriteLaunchInfo(set, false, &f.defaults);
    CPropertySetPtr gen;
    ASSERT_TRUE(set->GetPropertySet("Gen", gen));
    const uint8_t *bytes = nullptr;
    uint32_t length = 0;
    // "Icon" and "IconSize" are written together or not at all.
    EXPECT_EQ(gen->GetBinary("Icon", bytes, length), c.sent) << c.size;
    EXPECT_EQ(gen->GetType("IconSize") != PropertySets::PS_TYPE_NONE, c.sent) << c.size;
    if (c.sent) {
      EXPECT_EQ(length, c.size);
    }
  }
}

TEST(PubLaunchInfo, ApplicationExtensionsGoToTheOuterSet) {
  AppFixture f;
  f.block->m_enableExt = 1;
  f.block->m_ext.Add(u"csv", 1, u"");
  CPropertySetPtr set;
  f.app.WriteLaunchInfo(set, false, &f.defaults);
  CPropertySetPtr ext, gen;
  EXPECT_TRUE(set->GetPropertySet("Ext", ext));
  ASSERT_TRUE(set->GetPropertySet("Gen", gen));
  // Extensions are written as "Ext" beside "Gen" and never inside it.
  EXPECT_EQ(gen->GetType("Ext"), PropertySets::PS_TYPE_NONE);
}

// Launch info for the client view (flag set) is the desktops' size; the
// application's own launch info needs the flag clear and a current block.
TEST(PubLaunchInfo, WhoWritesWhat) {
  struct Case {
    const char *what;
    std::function<std::unique_ptr<CPubObjWithDesktopInfo>()> make;
    bool forClientView;
    const char *expectedKey;  // null: nothing written
  };
  // Only the desktop kinds write anything, and only with the client-view flag, in the form of
  // their "DeskSize". A fresh application has no block for the current site, so its launch info
  // without the flag is empty as well.
  const std::vector<Case> cases = {
      {"application, client view", [] { return std::make_unique<CPubApplication>(); }, true,
       nullptr},
      {"application without a current block", [] { return std::make_unique<CPubApplication>(); },
       false, nullptr},
      {"PC desktop, launch", [] { return std::make_unique<CPCDesktopApp>(); }, false, nullptr},
      {"PC desktop, client view", [] { return std::make_unique<CPCDesktopApp>(); }, true,
       "DeskSize"},
      {"VDI desktop, launch", [] { return std::make_unique<CPubVDI>(); }, false, nullptr},
      {"VDI desktop, client view", [] { return std::make_unique<CPubVDI>(); }, true, "DeskSize"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<CPubObjWithDesktopInfo> object = c.make();
    CPropertySetPtr set;
    object->WriteLaunchInfo(set, c.forClientView, nullptr);
    if (!c.expectedKey) {
      EXPECT_FALSE(set) << c.what;
      continue;
    }
    ASSERT_TRUE(set) << c.what;
    CPropertySetPtr nested;
    EXPECT_TRUE(set->GetPropertySet(c.expectedKey, nested)) << c.what;
  }
}

// The PC desktop's size is that of the current site's block, made when missing.
TEST(PubLaunchInfo, PCDesktopSizeFromTheCurrentSitesBlock) {
  CurrentSite current(4);
  CPCDesktop pc;
  // Only a site-0 block is given a size, while the current site is 4.
  static_cast<CPPSS_PC_Desktop *>(pc.GetSiteBlock(0, true))->m_deskSize = {0, 600, 800};
  CPropertySetPtr first;
  // Site 4 has no block yet. Writing creates one with a zero size, so the first output is all
  // zeros, not site 0's 600x800.
  pc.WriteLaunchInfo(first, true, nullptr);
  EXPECT_EQ(Keys(first),
            (std::vector<std::string>{"DeskSize/Hight u 0", "DeskSize/UseAvailableArea u 0",
                                      "DeskSize/Width u 0"}));
  // The block the first write created is the one whose size the second write must report.
  ASSERT_NE(pc.GetSiteBlock(4, false), nullptr);
  static_cast<CPPSS_PC_Desktop *>(pc.GetSiteBlock(4, false))->m_deskSize = {1, 900, 1600};
  CPropertySetPtr second;
  pc.WriteLaunchInfo(second, true, nullptr);
  EXPECT_EQ(Keys(second),
            (std::vector<std::string>{"DeskSize/Hight u 900", "DeskSize/UseAvailableArea u 1",
                                      "DeskSize/Width u 1600"}));
}

// Publish-to settings belong to one site's block each.
TEST(PubPublishTypeInfo, OneForEachSite) {
  CPubApplication app;
  CPubToObject &object = app;
  // GetPublishTypeInfo(2) returns the m_publishTo of site 2's block, creating that block if
  // needed. Asking again returns the same object. Site 0 gets its own fresh block, which makes two
  // blocks in all.
  CPublishTypeInfo *site2 = object.GetPublishTypeInfo(2);
  ASSERT_NE(site2, nullptr);
  EXPECT_EQ(site2, &static_cast<CPPSS_TS_App *>(app.GetSiteBlock(2, false))->m_publishTo);
  site2->publishType = 2;
  site2->servers = {8};
  EXPECT_EQ(object.GetPublishTypeInfo(2), site2);
  CPublishTypeInfo *site0 = object.GetPublishTypeInfo(0);
  EXPECT_NE(site0, site2);
  EXPECT_EQ(site0->publishType, 0u);
  EXPECT_EQ(app.SiteBlocks().size(), 2u);
}
