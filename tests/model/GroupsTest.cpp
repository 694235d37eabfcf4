// Server groups and the filters of non-published desktops.
#include <gtest/gtest.h>

#include "model/Groups.h"
#include "model/RoundTrip.h"

using namespace qz::model;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

// The sample has a non-ASCII name, three servers and a zero m_enabled. The third lambda empties
// m_servers on the object it is given. Reading appends servers, as the next test shows, so a list
// left in place would come back doubled.
TEST(ServerGroup, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      [] {
        auto g = std::make_unique<CRDPServersGroup>(u"Gruppe \u00c4");
        g->m_servers = {4, 8, 15};
        g->m_enabled = 0;
        return g;
      },
      [] { return std::make_unique<CRDPServersGroup>(); },
      [](CRDPServersGroup &g) { g.m_servers.clear(); });
}

// Reading does not replace m_servers; it appends to it. The object is written and then read back
// into itself, so {1, 2} becomes {1, 2, 1, 2}.
TEST(ServerGroup, ReadingAppendsServers) {
  CRDPServersGroup group;
  group.m_servers = {1, 2};
  CPropertySetPtr set;
  // set starts out null. The write creates it, and the read then uses the same set.
  group.Exchange(set, ModeWriteAll);
  group.Exchange(set, ModeRead);
  EXPECT_EQ(group.m_servers, (std::vector<uint32_t>{1, 2, 1, 2}));
}

TEST(NonPublishedDesktopFilters, ReadAfterWriteInEveryMode) {
  modeltest::ExpectReadAfterWrite(
      [] {
        auto f = std::make_unique<CNonPublishedDesktopFilters>();
        f->m_def = 1;
        f->m_ip = u"10.1.0.0";
        f->m_publishTo.publishType = 2;
        f->m_publishTo.groups = {3};
        f->m_publishTo.servers = {5, 6};
        return f;
      },
      [] { return std::make_unique<CNonPublishedDesktopFilters>(); },
      [](CNonPublishedDesktopFilters &f) {
        f.m_publishTo.groups.clear();
        f.m_publishTo.servers.clear();
      });
}

TEST(NonPublishedDesktopFilters, AddressIsCutAtPrefixLength) {
  struct Case {
    std::u16string stored, read;
  } cases[] = {
      {u" 10.0.0.0/8", u"10.0.0.0"},
      {u"\t192.168.1.0 / 24 ", u"192.168.1.0"},
      {u" 10.0.0.1 ", u" 10.0.0.1 "},  // without "/" the text stays as read
      {u"/", u""},
  };
  for (const Case &c : cases) {
    CPropertySetPtr set = CPropertySet::Create();
    set->SetWString("IP", c.stored);
    CNonPublishedDesktopFilters filters;
    filters.Exchange(set, ModeRead);
    EXPECT_EQ(filters.m_ip, c.read);
  }
}

// This is the opposite of the server group. groups reads back as {1} and not {1, 1}, so reading
// replaces the publish lists instead of appending to them.
TEST(NonPublishedDesktopFilters, ReadingReplacesPublishLists) {
  CNonPublishedDesktopFilters filters;
  filters.m_publishTo.groups = {1};
  CPropertySetPtr set;
  filters.Exchange(set, ModeWriteAll);
  filters.Exchange(set, ModeRead);
  EXPECT_EQ(filters.m_publishTo.groups, (std::vector<uint32_t>{1}));
}
