// The change log (113, 115) and the change counters (54, 17) through the
// command processor: what is recorded, how it pages, and that it outlives
// the store file's reopening and opens stores of the earlier layout.

#include "ProcessorFixture.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd_test {
namespace {

using namespace qz;

// The nested sets of "Entries" in name order, as a client walks them.
std::vector<CPropertySetPtr> Entries(const CPropertySetPtr &reply) {
  // Entries that hold a plain value rather than a nested set are skipped, and a reply without
  // "Entries" gives an empty vector.
  std::vector<CPropertySetPtr> out;
  CPropertySetPtr entries = Nested(reply, "Entries");
  if (!entries) return out;
  for (const auto &entry : entries->GetEntries())
    if (entry.second.NestedSet()) out.push_back(entry.second.NestedSet());
  return out;
}

// Keeps the order Entries gives, so comparing against a vector checks both which entries came back
// and their order.
std::vector<uint32_t> EntryIds(const CPropertySetPtr &reply) {
  std::vector<uint32_t> ids;
  for (const CPropertySetPtr &e : Entries(reply)) ids.push_back(U32(e, "ID"));
  return ids;
}

// Both users are logged on before every test, so each recorded change carries a real session whose
// sessId the entries are compared with.
class ChangeLogTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  }
  // Always pages as alice and checks for success here, so callers only look at the entries and
  // "NoOfEntries".
  CPropertySetPtr Page(uint32_t lastId, uint32_t count) {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_GETCHANGELOG,
                             Req().U("LastID", lastId).U("NoOfEntries", count));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return r;
  }
};

// Nine successful changes over objects, icons, per-site objects and devices, plus two failed
// calls, must give exactly nine log entries in the order made.
TEST_F(ChangeLogTest, EveryCreateUpdateAndDeleteIsRecordedWithItsSession) {
  CPropertySetPtr created = Call(
      m_alice, REMOTESETT_CMD_CREATEOBJ,
      Req().U("Table", 5).U("SiteID", 2).T("Name", "srv").T("Data", "<RootXML><A/></RootXML>"));
  ASSERT_EQ(ErrCode(created), 0u) << ErrMsg(created);
  // The new object's id becomes the "Key" of its four log entries below.
  const uint32_t id = U32(created, "NewObjID");
  ASSERT_EQ(
      ErrCode(Call(
          m_bob, REMOTESETT_CMD_UPDATEOBJ,
          Req().U("Table", 5).U("ID", id).T("Name", "srv2").T("Data", "<RootXML><B/></RootXML>"))),
      0u);
  // Changing only the flags is still logged as an update (action 2), with the same text as both
  // Data and NextData.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_SETOBJFLAGS,
                         Req().U("ID", id).U("Table", 5).U("Flags", 4))),
            0u);
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 5).U("ID", id))), 0u);
  // Icons appear in the log as table 31 with site 0 and no name or data.
  const uint32_t icon =
      U32(Call(m_alice, REMOTESETT_CMD_CREATEICON, Req().B("Data", "icon")), "NewObjID");
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEICON, Req().U("ID", icon))), 0u);
  // The caller picks id 9 here; the failing call below asks for the same id and must be refused
  // with 7.
  ASSERT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_CREATESITEOBJ,
                         Req()
                             .U("Table", 43)
                             .U("SiteID", 4)
                             .U("NewObjID", 9)
                             .T("Name", "per-site")
                             .T("Data", "<RootXML><S/></RootXML>"))),
            0u);
  ASSERT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_UPDATESITEOBJ,
                         Req().U("ID", 9).U("SiteID", 4).T("Data", "<RootXML><S2/></RootXML>"))),
            0u);
  CPropertySetPtr device =
      Call(m_alice, REMOTESETT_CMD_ADDDEVICE,
           Req().T("HWID", "hw-1").U("Config", 0).T("Name", "pc").U("State", 1));
  ASSERT_EQ(ErrCode(device), 0u) << ErrMsg(device);
  // Failures record nothing: a taken id, and a batch whose second job fails.
  EXPECT_EQ(ErrCode(Call(
                m_alice, REMOTESETT_CMD_CREATESITEOBJ,
                Req().U("SiteID", 4).U("NewObjID", 9).T("Name", "again").T("Data", "<RootXML/>"))),
            7u);
  // The first job would succeed by itself; the second deletes id 999, which nothing created, so
  // the whole batch fails with 5 and the first job's change must leave no entry and no counter
  // step.
  CPropertySetPtr batch = CPropertySet::Create();
  batch->SetPropertySet("JobEnt0", Req()
                                       .U("Table", 17)
                                       .U("Action", 1)
                                       .U("ID", 0xFFFFFFFF)
                                       .T("Name", "rolled back")
                                       .T("Data", "<RootXML/>"));
  batch->SetPropertySet("JobEnt1", Req().U("Table", 17).U("Action", 3).U("ID", 999));
  batch->SetUInt32("JobCnt", 2);
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_COMMITUPDATE, batch)), 5u);

  // One row per expected entry in the order the changes were made: data is the content before the
  // change and nextData the content after, so a create has empty data and a delete empty nextData.
  struct Expected {
    uint32_t action, table, key, site;
    const char *user, *name, *data, *nextData;
  } expected[] = {
      {1, 5, id, 2, "alice", "srv", "", "<RootXML><A/></RootXML>"},
      {2, 5, id, 2, "bob", "srv2", "<RootXML><A/></RootXML>", "<RootXML><B/></RootXML>"},
      {2, 5, id, 2, "alice", "srv2", "<RootXML><B/></RootXML>",
       "<RootXML><B/></RootXML>"},  // flags
      {3, 5, id, 2, "alice", "srv2", "<RootXML><B/></RootXML>", ""},
      {1, 31, icon, 0, "alice", "", "", ""},
      {3, 31, icon, 0, "alice", "", "", ""},
      {1, 43, 9, 4, "bob", "per-site", "", "<RootXML><S/></RootXML>"},
      {2, 43, 9, 4, "bob", "per-site", "<RootXML><S/></RootXML>", "<RootXML><S2/></RootXML>"},
      {1, 21, U32(device, "ID"), 0, "alice", "pc", "", "<RootXML/>"},
  };
  const std::vector<CPropertySetPtr> entries = Entries(Page(0, 100));
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Expected &x = expected[i];
    const CPropertySetPtr &e = entries[i];
    SCOPED_TRACE("entry " + std::to_string(i));
    // Ids start at 1 and run without gaps, which also shows the failed calls took no id.
    EXPECT_EQ(U32(e, "ID"), i + 1);
    EXPECT_EQ(U32(e, "Action"), x.action);
    EXPECT_EQ(U32(e, "TableID"), x.table);
    EXPECT_EQ(U32(e, "Key"), x.key);
    EXPECT_EQ(U32(e, "SiteID"), x.site);
    EXPECT_EQ(Text(e, "User"), x.user);
    // Each entry carries the session of the user who made the change, not the one reading the log.
    EXPECT_EQ(U32(e, "SessionID"), std::string(x.user) == "alice" ? m_alice.sessId : m_bob.sessId);
    EXPECT_EQ(Text(e, "Name"), x.name);
    EXPECT_EQ(Text(e, "Data"), x.data);
    EXPECT_EQ(Text(e, "NextData"), x.nextData);
    EXPECT_NE(U32(e, "Time"), 0u);
  }

  // One entry by id, and the counters the same changes moved.
  CPropertySetPtr one = Call(m_bob, REMOTESETT_CMD_GETCHANGELOGENTRY, Req().U("ID", 2));
  EXPECT_EQ(Text(Nested(one, "Data"), "NextData"), "<RootXML><B/></RootXML>");
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_GETCHANGELOGENTRY, Req().U("ID", 10))), 5u);
  auto counter = [&](uint32_t table) {
    return U32(Call(m_bob, REMOTESETT_CMD_GETTABLECOUNTER, Req().U("Table", table)), "Counter");
  };
  // Table 5 saw four changes (create, update, flags, delete) and table 31 two; each recorded
  // change adds one.
  EXPECT_EQ(counter(5), 4u);
  EXPECT_EQ(counter(31), 2u);
  EXPECT_EQ(counter(17), 0u) << "the rolled-back batch counts nothing";
}

TEST_F(ChangeLogTest, PagesFollowTheLastIdInEntryNameOrder) {
  EXPECT_EQ(U32(Page(0, 10), "NoOfEntries"), 0u) << "an empty log gives an empty page";
  // The twelve creates fill log ids 1 to 12, one per create.
  for (int i = 0; i < 12; ++i) Create(m_alice, 5, "o" + std::to_string(i));

  struct Case {
    const char *what;
    uint32_t lastId, count;
    std::vector<uint32_t> ids;
  } cases[] = {
      {"first page", 0, 5, {1, 2, 3, 4, 5}},
      {"middle page", 5, 5, {6, 7, 8, 9, 10}},
      {"last page, short", 10, 5, {11, 12}},
      {"after the last entry", 12, 5, {}},
      {"last id beyond the end", 1000, 5, {}},
      {"no entries asked for", 0, 0, {}},
      {"across 9 and 10 in name order", 7, 4, {8, 9, 10, 11}},
      {"a huge count is capped, not refused",
       0,
       0xFFFFFFFF,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  // Each case is checked on both the ids and the reported count, so a short page and a wrong count
  // fail separately. For lastId 7 and count 4, the ids after 7 are 8 to 11 in that order, so entry
  // names must sort as the ids do past 9.
  for (const Case &c : cases) {
    CPropertySetPtr r = Page(c.lastId, c.count);
    EXPECT_EQ(EntryIds(r), c.ids) << c.what;
    EXPECT_EQ(U32(r, "NoOfEntries"), c.ids.size()) << c.what;
  }

  // Missing or mistyped paging values are refused, not guessed.
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_GETCHANGELOG, Req().U("LastID", 0))), 4u);
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_GETCHANGELOG,
                         Req().T("LastID", "x").U("NoOfEntries", 5))),
            4u);
  // A session state that never logged on is refused with 1 before any paging is done.
  qzsettd::SessionState anonymous;
  EXPECT_EQ(ErrCode(Call(anonymous, REMOTESETT_CMD_GETCHANGELOG,
                         Req().U("LastID", 0).U("NoOfEntries", 5))),
            1u);
}

TEST_F(ChangeLogTest, CountersFollowEachObject) {
  // a is created once (counter 1); b is created and then updated twice (counter 3); the table
  // counter sums them to 4.
  const uint32_t a = Create(m_alice, 6, "a");
  const uint32_t b = Create(m_alice, 6, "b");
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_UPDATEOBJ,
                           Req()
                               .U("Table", 6)
                               .U("ID", b)
                               .T("Data", "<RootXML><V>" + std::to_string(i) + "</V></RootXML>"))),
              0u);
  CPropertySetPtr r = Call(m_bob, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS,
                           Req().U("Table", 6).U("SiteID", 0).U("IncludeData", 1));
  ASSERT_EQ(ErrCode(r), 0u) << ErrMsg(r);
  EXPECT_EQ(IdList(r), (std::vector<uint32_t>{a, b}));
  CPropertySetPtr counters = Nested(r, "Counter");
  // Counter items follow the order of IdList, so item_0 belongs to a and item_1 to b.
  EXPECT_EQ(U32(counters, "item_0"), 1u);
  EXPECT_EQ(U32(counters, "item_1"), 3u);
  // The text under Obj0002 is the second update's, so the listing shows b's latest data.
  EXPECT_EQ(Text(Nested(Nested(r, "Data"), "Obj0002"), "Data"), "<RootXML><V>1</V></RootXML>");
  EXPECT_EQ(U32(Call(m_bob, REMOTESETT_CMD_GETTABLECOUNTER, Req().U("Table", 6)), "Counter"), 4u);

  // Without data the cache is left alone: no "Data" at all.
  r = Call(m_bob, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, Req().U("Table", 6).U("IncludeData", 0));
  EXPECT_EQ(IdList(r).size(), 2u);
  EXPECT_FALSE(Nested(r, "Data"));
  // Without "Table" both commands are refused with 4.
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, Req())), 4u);
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_GETTABLECOUNTER, Req())), 4u);
}

// Each WithStore call runs its callback on the store file at m_file, and these tests rely on a
// later call seeing what an earlier one wrote.
class ChangeLogFileTest : public StoreFileTest {};

TEST_F(ChangeLogFileTest, LogAndCountersSurviveReopeningTheStore) {
  WithStore([](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    EXPECT_EQ(ErrCode(p.Handle(s, REMOTESETT_CMD_CREATEOBJ,
                               Req().U("Table", 5).T("Name", "kept").T("Data", "<RootXML/>"))
                          .reply),
              0u);
  });
  // Id 1 is the object made in the first opening; the log continues at id 2 and the counter at 2
  // instead of starting over.
  WithStore([](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    EXPECT_EQ(
        ErrCode(p.Handle(s, REMOTESETT_CMD_UPDATEOBJ,
                         Req().U("Table", 5).U("ID", 1).T("Data", "<RootXML><later/></RootXML>"))
                    .reply),
        0u);
    CPropertySetPtr page =
        p.Handle(s, REMOTESETT_CMD_GETCHANGELOG, Req().U("LastID", 0).U("NoOfEntries", 10)).reply;
    EXPECT_EQ(EntryIds(page), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Text(Entries(page).front(), "Name"), "kept");
    EXPECT_EQ(
        U32(p.Handle(s, REMOTESETT_CMD_GETTABLECOUNTER, Req().U("Table", 5)).reply, "Counter"), 2u);
  });
}

TEST_F(ChangeLogFileTest, ObjectCountersOfTheEarlierLayoutAreKept) {
  // Updates only the name of object 1 in table 5, adding one step to its counter each time.
  const auto update = [](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    EXPECT_EQ(
        ErrCode(p.Handle(s, REMOTESETT_CMD_UPDATEOBJ, Req().U("Table", 5).U("ID", 1).T("Name", "n"))
                    .reply),
        0u);
  };
  WithStore([&](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    EXPECT_EQ(ErrCode(p.Handle(s, REMOTESETT_CMD_CREATEOBJ,
                               Req().U("Table", 5).T("Name", "c").T("Data", "<RootXML/>"))
                          .reply),
              0u);
    update(p, s);
  });
  // The counters as the previous version kept them: a table with a row id.
  sqlite3 *db = nullptr;
  // The counter table is rebuilt through a renamed copy so its rows, object 1's counter of 2 after
  // the create and update, carry over.
  ASSERT_EQ(sqlite3_open(m_file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, R"sql(
ALTER TABLE object_counters RENAME TO counters_before;
CREATE TABLE object_counters (
  tbl INTEGER NOT NULL, id INTEGER NOT NULL, counter INTEGER NOT NULL, PRIMARY KEY (tbl, id));
INSERT INTO object_counters SELECT tbl, id, counter FROM counters_before;
DROP TABLE counters_before;
)sql",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Counter 2 from before, plus one update in each of two openings, gives 3 and then 4.
  for (uint32_t expected : {3u, 4u}) {  // counted on across two openings
    WithStore([&](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
      update(p, s);
      CPropertySetPtr listed =
          p.Handle(s, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, Req().U("Table", 5).U("IncludeData", 1))
              .reply;
      EXPECT_EQ(U32(Nested(Nested(listed, "Data"), "Obj0001"), "Counter"), expected);
    });
  }
}

TEST_F(ChangeLogFileTest, StoreOfTheEarlierLayoutOpensAndGainsTheNewParts) {
  // The tables as the previous version of the service wrote them.
  WriteEarlierLayout(R"sql(
INSERT INTO objects (tbl, id, site, name, data) VALUES (5, 1, 1, 'old', '<Old/>'), (5, 2, 1, 'older', '');
)sql");

  // The first run changes the store; the second run only reads, checking that the old row and the
  // log entries are still there after reopening.
  for (int run = 0; run < 2; ++run) {
    WithStore([run](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
      EXPECT_EQ(
          Text(p.Handle(s, REMOTESETT_CMD_GETOBJ, Req().U("Table", 5).U("ID", 1)).reply, "Data"),
          "<Old/>");
      // Only the first run makes changes, so the log is the same size in both runs.
      if (run == 0) {
        // New columns: devices and priorities on the old rows' table.
        EXPECT_EQ(ErrCode(p.Handle(s, REMOTESETT_CMD_ADDDEVICE, Req().T("HWID", "hw")).reply), 0u);
        // A reorder that fails takes its renumbering of the old rows with it.
        EXPECT_EQ(ErrCode(p.Handle(s, REMOTESETT_CMD_CHANGEPRIORITY,
                                   Req()
                                       .U("Table", 5)
                                       .U("SiteID", 1)
                                       .U("ID", 2)
                                       .U("IncPriorty", 1)
                                       .U("AffctdID", 7))
                              .reply),
                  4u);
        CPropertySetPtr listed = p.Handle(s, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS,
                                          Req().U("Table", 5).U("IncludeData", 1))
                                     .reply;
        EXPECT_EQ(U32(Nested(Nested(listed, "Data"), "Obj0001"), "Priority"), 0u);
        EXPECT_EQ(U32(Nested(Nested(listed, "Data"), "Obj0002"), "Priority"), 0u);
        // The same reorder without "AffctdID" succeeds with Ret 1.
        EXPECT_EQ(U32(p.Handle(s, REMOTESETT_CMD_CHANGEPRIORITY,
                               Req().U("Table", 5).U("SiteID", 1).U("ID", 2).U("IncPriorty", 1))
                          .reply,
                      "Ret"),
                  1u);
      }
      // Both runs expect exactly three entries, so the failed reorder wrote none and the second
      // run added none.
      CPropertySetPtr page =
          p.Handle(s, REMOTESETT_CMD_GETCHANGELOG, Req().U("LastID", 0).U("NoOfEntries", 10)).reply;
      // The device, then the two objects whose places were swapped.
      EXPECT_EQ(EntryIds(page), (std::vector<uint32_t>{1, 2, 3}));
    });
  }
}

}  // namespace
}  // namespace qzsettd_test
