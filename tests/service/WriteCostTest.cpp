// What a write costs must not grow with the table it writes to. SQLite's
// own count of virtual-machine steps (every statement and trigger a command
// runs) measures it without a clock: a statement that scans the table costs
// a few steps per row, one that goes through an index a fixed number.
#include <sqlite3.h>

#include <atomic>
#include <functional>

#include "ProcessorFixture.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd_test {
namespace {

using namespace qz;

class WriteCostTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    // With SQLITE_TRACE_PROFILE the callback runs as each statement finishes and adds that
    // statement's count of virtual-machine steps to m_steps.
    sqlite3_trace_v2(m_store.Db().Get(), SQLITE_TRACE_PROFILE, &WriteCostTest::OnStatementEnd,
                     &m_steps);
  }
  // The trace is removed so that no later statement on this connection calls back into m_steps.
  void TearDown() override { sqlite3_trace_v2(m_store.Db().Get(), 0, nullptr, nullptr); }

  static int OnStatementEnd(unsigned, void *steps, void *statement, void *) {
    *static_cast<std::atomic<uint64_t> *>(steps) += uint64_t(
        sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1));
    return 0;
  }

  // The steps of one command, which must succeed.
  uint64_t Cost(uint16_t command, const CPropertySetPtr &request) {
    // m_steps is zeroed just before the call, so only the statements of this one command are
    // counted.
    m_steps = 0;
    CPropertySetPtr reply = Call(m_alice, command, request);
    EXPECT_EQ(ErrCode(reply), 0u) << "command " << command << ": " << ErrMsg(reply);
    return m_steps;
  }
  // The id is read from the reply under key, which defaults to "NewObjID"; the device command
  // passes "ID".
  uint32_t NewId(uint16_t command, const CPropertySetPtr &request, const char *key = "NewObjID") {
    CPropertySetPtr reply = Call(m_alice, command, request);
    EXPECT_EQ(ErrCode(reply), 0u) << ErrMsg(reply);
    return U32(reply, key);
  }
  // Adds `count` objects to table 5 (site 1), to the root folder of the
  // published objects and to the devices.
  void Grow(int count) {
    for (int i = 0; i < count; ++i) {
      // m_grown keeps counting across calls, so names stay unique: Grow(20) uses 0 to 19, and the
      // later Grow(2000) uses 20 to 2019.
      const std::string n = std::to_string(m_grown++);
      NewId(REMOTESETT_CMD_CREATEOBJ,
            Req().U("Table", 5).U("SiteID", 1).T("Name", "srv" + n).T("Data", "<RootXML/>"));
      NewId(REMOTESETT_CMD_CREATEPUBOBJ,
            Req().U("ParentID", 0).U("PubType", 1).T("Name", "app" + n).T("Data", "<RootXML/>"));
      NewId(REMOTESETT_CMD_ADDDEVICE, Req().T("HWID", "hw" + n).U("Config", 0), "ID");
    }
  }

  std::atomic<uint64_t> m_steps{0};
  // The "device added" case also draws on this counter, so its hardware ids never repeat those
  // made by Grow.
  int m_grown = 0;
};

TEST_F(WriteCostTest, WritesCostTheSameInASmallAndALargeTable) {
  // Each case makes its own objects, so that it can run at both sizes.
  using Command = std::function<uint64_t()>;
  // Objects made with NewId to set a case up are not part of its cost, because Cost zeroes m_steps
  // before its own command.
  const std::pair<const char *, Command> cases[] = {
      {"create",
       [&] {
         return Cost(REMOTESETT_CMD_CREATEOBJ,
                     Req().U("Table", 5).U("SiteID", 1).T("Name", "new").T("Data", "<RootXML/>"));
       }},
      {"update",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEOBJ,
                   Req().U("Table", 5).U("SiteID", 1).T("Name", "u").T("Data", "<RootXML/>"));
         return Cost(REMOTESETT_CMD_UPDATEOBJ,
                     Req().U("Table", 5).U("ID", id).T("Data", "<RootXML><x/></RootXML>"));
       }},
      {"update into another site",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEOBJ,
                   Req().U("Table", 5).U("SiteID", 1).T("Name", "m").T("Data", "<RootXML/>"));
         return Cost(REMOTESETT_CMD_UPDATEOBJ, Req().U("Table", 5).U("ID", id).U("SiteID", 2));
       }},
      {"delete",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEOBJ,
                   Req().U("Table", 5).U("SiteID", 1).T("Name", "d").T("Data", "<RootXML/>"));
         return Cost(REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 5).U("ID", id));
       }},
      {"flags by id alone",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEOBJ,
                   Req().U("Table", 5).U("SiteID", 1).T("Name", "f").T("Data", "<RootXML/>"));
         // No Table is given, so the object is found by its id alone.
         return Cost(REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", id).U("Flags", 4));
       }},
      {"priority change",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEOBJ,
                   Req().U("Table", 5).U("SiteID", 1).T("Name", "p").T("Data", "<RootXML/>"));
         return Cost(REMOTESETT_CMD_CHANGEPRIORITY,
                     Req().U("Table", 5).U("SiteID", 1).U("ID", id).U("IncPriorty", 1));
       }},
      {"published object first in its folder",
       [&] {
         return Cost(
             REMOTESETT_CMD_CREATEPUBOBJ,
             Req().U("ParentID", 0).U("PubType", 1).T("Name", "first").T("Data", "<RootXML/>"));
       }},
      {"published object after a sibling",
       [&] {
         const uint32_t before =
             NewId(REMOTESETT_CMD_CREATEPUBOBJ,
                   Req().U("ParentID", 0).U("PubType", 1).T("Name", "b").T("Data", "<RootXML/>"));
         return Cost(REMOTESETT_CMD_CREATEPUBOBJ, Req()
                                                      .U("ParentID", 0)
                                                      .U("Previous", before)
                                                      .U("PubType", 1)
                                                      .T("Name", "after")
                                                      .T("Data", "<RootXML/>"));
       }},
      {"published object moved in front of another",
       [&] {
         const uint32_t a =
             NewId(REMOTESETT_CMD_CREATEPUBOBJ,
                   Req().U("ParentID", 0).U("PubType", 1).T("Name", "a").T("Data", "<RootXML/>"));
         const uint32_t b =
             NewId(REMOTESETT_CMD_CREATEPUBOBJ,
                   Req().U("ParentID", 0).U("PubType", 1).T("Name", "b").T("Data", "<RootXML/>"));
         return Cost(
             REMOTESETT_CMD_MOVEPUBOBJ,
             Req().U("MoveID", a).U("DragFolderID", 0).U("DropFolderID", 0).U("DropNextID", b));
       }},
      {"published object deleted",
       [&] {
         const uint32_t id =
             NewId(REMOTESETT_CMD_CREATEPUBOBJ,
                   Req().U("ParentID", 0).U("PubType", 1).T("Name", "x").T("Data", "<RootXML/>"));
         // The published object is deleted through DELETEOBJ with table 17.
         return Cost(REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 17).U("ID", id));
       }},
      {"device added",
       [&] {
         return Cost(REMOTESETT_CMD_ADDDEVICE,
                     Req().T("HWID", "new-hw" + std::to_string(m_grown++)));
       }},
  };
  // At this point each table holds about 20 rows, plus the objects the cases make for themselves.
  Grow(20);
  std::vector<uint64_t> small;
  // The cases run in the same order at both sizes, so small[i] and the large cost below measure
  // the same command.
  for (const auto &c : cases) small.push_back(c.second());
  // After this, each of the three tables holds over 2,000 rows, a hundredfold growth.
  Grow(2000);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The large cost must stay below one and a half times the small one: with 200 steps among 20
    // objects, at most 299 steps are allowed among 2,000.
    const uint64_t large = cases[i].second();
    // A scan of 2,000 rows alone costs several thousand steps.
    EXPECT_LT(large, small[i] + small[i] / 2)
        << cases[i].first << ": " << small[i] << " steps among 20 objects";
  }
}

}  // namespace
}  // namespace qzsettd_test
