// Reference tests of published objects: which group, server, PC, pool or guest
// a block of a site refers to, and the line that names the object on a hit.
#include <gtest/gtest.h>

#include <functional>

#include "model/PubObjects.h"

using namespace qz::model;

namespace {

// One question put to an object: a label used in failure messages, a call that takes an output
// text pointer (possibly nullptr), and the answer expected.
struct Case {
  const char *what;
  std::function<bool(std::u16string *)> ask;
  bool expected;
};

// A hit with text ends with the text shown; a miss leaves the text alone.
void Check(const std::vector<Case> &cases, const std::u16string &start,
           const std::u16string &hitText) {
  // Each case is asked twice, once with a text and once with nullptr, and must give the same
  // answer both times. A null text pointer must therefore be accepted and must not change the
  // result.
  for (const Case &c : cases) {
    std::u16string text = start;
    EXPECT_EQ(c.ask(&text), c.expected) << c.what;
    // The text is compared whole, so the callers spell out what a hit does: for the application
    // the hit line replaces "earlier text", while for the PC desktop it follows "line\n".
    EXPECT_EQ(text, c.expected ? hitText : start) << c.what;
    EXPECT_EQ(c.ask(nullptr), c.expected) << c.what << " (no text)";
  }
}

}  // namespace

TEST(PubReferences, ApplicationGroupsAndServersBySite) {
  CPubApplication app;
  app.m_id = 7;
  app.m_name = u"Word";
  app.m_sites = {0, 2};
  // GetPublishTypeInfo makes the site's block if it is missing. As the cases show, a site with
  // publishType 2 is matched only on its servers, and one with publishType 1 only on its groups.
  CPublishTypeInfo *site0 = app.GetPublishTypeInfo(0);
  site0->publishType = 2;
  site0->servers = {20, 21};
  site0->groups = {10};  // not used: site 0 publishes to servers
  CPublishTypeInfo *site2 = app.GetPublishTypeInfo(2);
  site2->publishType = 1;
  site2->groups = {10};
  site2->servers = {20};
  CPublishTypeInfo *site5 = app.GetPublishTypeInfo(5);  // a block for a site the object is not in
  site5->publishType = 2;
  site5->servers = {20};
  Check(
      {
          {"group of a site publishing to groups", [&](auto *t) { return app.UsesGroup(10, 2, t); },
           true},
          {"other group", [&](auto *t) { return app.UsesGroup(11, 2, t); }, false},
          {"site publishing to servers", [&](auto *t) { return app.UsesGroup(10, 0, t); }, false},
          {"site without a block", [&](auto *t) { return app.UsesGroup(10, 9, t); }, false},
          {"server of a site publishing to servers",
           [&](auto *t) { return app.UsesServer(21, 0, t); }, true},
          {"site publishing to groups", [&](auto *t) { return app.UsesServer(20, 2, t); }, false},
          {"site not in the object's sites", [&](auto *t) { return app.UsesServer(20, 5, t); },
           false},
          {"no pools or guests", [&](auto *t) { return app.UsesPool(0, 0, t); }, false},
      },
      u"earlier text", u"<PUBOBJ>: #7.Word");
  // The three blocks come from the GetPublishTypeInfo calls for sites 0, 2 and 5; asking about
  // site 9 added none.
  EXPECT_EQ(app.SiteBlocks().size(), 3u);  // asking made no block
}

TEST(PubReferences, PCDesktopByPCId) {
  CPCDesktopApp pc;
  pc.m_name = u"Lab PC";
  // A PC desktop is matched on m_pcId through UsesServer, and UsesGroup with the same number is
  // expected to miss. Its hit line carries only the name, with no ID.
  static_cast<CPPSS_PC_Desktop *>(pc.GetSiteBlock(0, true))->m_pcId = 4;
  Check(
      {
          {"its PC", [&](auto *t) { return pc.UsesServer(4, 0, t); }, true},
          {"another PC", [&](auto *t) { return pc.UsesServer(5, 0, t); }, false},
          {"groups are not asked", [&](auto *t) { return pc.UsesGroup(4, 0, t); }, false},
      },
      u"line\n", u"line\n<PCDESK>: Lab PC");
}

TEST(PubReferences, VdiDesktopHostsPoolsAndGuests) {
  CPubVDI vdi;
  vdi.m_name = u"Pool desk";
  auto *block = static_cast<CPPSS_VDI_Desktop *>(vdi.GetSiteBlock(0, true));
  block->m_poolId = 9;
  // The first field is the number that UsesServer and the guest queries match as the guest's host,
  // as the cases below show.
  block->m_guestsList0 = {{1, u"VM-A", u"", u"", 0}};
  block->m_guestsList1 = {{2, u"VM-B", u"", u"", 1}};
  struct ModeCase {
    uint32_t matchingMode;
    std::vector<Case> cases;
  };
  // Matching mode 1 is expected to consult only list 0 and mode 3 only list 1. Guest names match
  // regardless of letter case but must also sit on the given host, and pool matching is checked
  // under mode 1 only.
  const std::vector<ModeCase> modes = {
      {1,
       {
           {"host of list 0", [&](auto *t) { return vdi.UsesServer(1, 0, t); }, true},
           {"host of list 1", [&](auto *t) { return vdi.UsesServer(2, 0, t); }, false},
           {"guest of list 0, other letter case",
            [&](auto *t) { return vdi.UsesGuestInList0(u"vm-a", 1, 0, t); }, true},
           {"guest of list 0 on another host",
            [&](auto *t) { return vdi.UsesGuestInList0(u"VM-A", 2, 0, t); }, false},
           {"guest of list 1, other letter case",
            [&](auto *t) { return vdi.UsesGuestInList1(u"vm-B", 2, 0, t); }, true},
           {"guest of list 0 asked in list 1",
            [&](auto *t) { return vdi.UsesGuestInList1(u"VM-A", 1, 0, t); }, false},
           {"its pool", [&](auto *t) { return vdi.UsesPool(9, 0, t); }, true},
           {"another pool", [&](auto *t) { return vdi.UsesPool(8, 0, t); }, false},
           {"pool of a site without a block", [&](auto *t) { return vdi.UsesPool(9, 3, t); },
            false},
       }},
      {3,
       {
           {"host of list 0", [&](auto *t) { return vdi.UsesServer(1, 0, t); }, false},
           {"host of list 1", [&](auto *t) { return vdi.UsesServer(2, 0, t); }, true},
           {"guest of list 0", [&](auto *t) { return vdi.UsesGuestInList0(u"VM-A", 1, 0, t); },
            false},
           {"guest of list 1", [&](auto *t) { return vdi.UsesGuestInList1(u"VM-B", 2, 0, t); },
            true},
       }},
  };
  for (const ModeCase &m : modes) {
    // The one block owned by vdi is changed in place before each run, so every case in a run sees
    // that run's mode.
    block->m_matchingMode = m.matchingMode;
    SCOPED_TRACE(testing::Message() << "MatchingMode " << m.matchingMode);
    Check(m.cases, u"", u"<PUBOBJ>: Pool desk");
  }
}
