// One id space for everything the store numbers: ids of every kind of
// object come from one sequence, are never handed out twice, and name one
// object for the commands that carry only an id.

#include "ProcessorFixture.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd_test {
namespace {

using namespace qz;

// SetUp logs alice on before every test. An ASSERT failure there skips the test body.
class IdSpaceTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
  }
  // CreateIn uses EXPECT rather than ASSERT because ASSERT cannot return a value. If the create
  // fails, the test is marked failed and the function returns whatever U32 reads from the error
  // reply.
  uint32_t CreateIn(uint32_t table, const std::string &name) {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                             Req().U("Table", table).T("Name", name).T("Data", "<RootXML/>"));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return U32(r, "NewObjID");
  }
};

TEST_F(IdSpaceTest, EveryKindOfObjectTakesAnIdNeverHandedOutBefore) {
  struct Creator {
    const char *what;
    uint16_t command;
    CPropertySetPtr request;
    const char *idKey;
  };
  // Each entry names the reply key that holds its new id. Adding a device replies with "ID", and
  // every other entry replies with "NewObjID".
  const Creator creators[] = {
      {"object", REMOTESETT_CMD_CREATEOBJ,
       Req().U("Table", 5).T("Name", "a").T("Data", "<RootXML/>"), "NewObjID"},
      {"object of another table", REMOTESETT_CMD_CREATEOBJ,
       Req().U("Table", 12).T("Name", "b").T("Data", "<RootXML/>"), "NewObjID"},
      {"published object", REMOTESETT_CMD_CREATEPUBOBJ,
       Req().U("ParentID", 0).U("PubType", 1).T("Name", "app").T("Data", "<RootXML/>"), "NewObjID"},
      {"administrator", REMOTESETT_CMD_CREATEADMINOBJ,
       Req().T("User", "carol").T("Data", "<RootXML/>"), "NewObjID"},
      {"device", REMOTESETT_CMD_ADDDEVICE, Req().T("HWID", "hw-1").U("Config", 0), "ID"},
      {"icon", REMOTESETT_CMD_CREATEICON, Req().B("Data", "icon-1"), "NewObjID"},
      {"object per site", REMOTESETT_CMD_CREATESITEOBJ,
       Req().U("SiteID", 1).T("Name", "s").T("Data", "<RootXML/>"), "NewObjID"},
  };
  // last starts at 0, so the first id must be at least 1. Each later id, whatever its kind, must
  // be above the one before, which shows that all kinds draw from one rising sequence.
  uint32_t last = 0;
  for (const Creator &c : creators) {
    CPropertySetPtr r = Call(m_alice, c.command, c.request);
    ASSERT_EQ(ErrCode(r), 0u) << c.what << ": " << ErrMsg(r);
    EXPECT_GT(U32(r, c.idKey), last) << c.what;
    last = U32(r, c.idKey);
  }

  // Deleting the newest object or icon frees nothing: the next ones go higher.
  const uint32_t doomed = CreateIn(5, "doomed");
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 5).U("ID", doomed))),
            0u);
  const uint32_t after = CreateIn(5, "after");
  EXPECT_GT(after, doomed);
  // The same holds for icons: the id of a deleted icon is not reused by the next icon created.
  const uint32_t icon =
      U32(Call(m_alice, REMOTESETT_CMD_CREATEICON, Req().B("Data", "icon-2")), "NewObjID");
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEICON, Req().U("ID", icon))), 0u);
  EXPECT_GT(U32(Call(m_alice, REMOTESETT_CMD_CREATEICON, Req().B("Data", "icon-2")), "NewObjID"),
            icon);
}

TEST_F(IdSpaceTest, IdOnlyCommandsFindTheObjectOfAnyTable) {
  const uint32_t server = CreateIn(5, "srv");
  const uint32_t group = CreateIn(12, "grp");
  // SETOBJFLAGS carries only an ID, and it finds the group in table 12. The server in table 5
  // keeps flags 0, so only that one object was changed.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", group).U("Flags", 9))),
            0u);
  EXPECT_EQ(U32(Call(m_alice, REMOTESETT_CMD_GETOBJ, Req().U("Table", 12).U("ID", group)), "Flags"),
            9u);
  EXPECT_EQ(U32(Call(m_alice, REMOTESETT_CMD_GETOBJ, Req().U("Table", 5).U("ID", server)), "Flags"),
            0u);
  // The audit request also carries only an id. It reaches the server object and reports alice as
  // the creator.
  CPropertySetPtr audit = Call(m_alice, REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", server));
  EXPECT_EQ(ErrCode(audit), 0u) << ErrMsg(audit);
  EXPECT_EQ(Text(audit, "AdminCreate"), "alice");
}

TEST_F(IdSpaceTest, WantedIdsAreFreeInEveryTableAndNewOnesComeAboveThem) {
  const uint32_t server = CreateIn(5, "srv");
  // A wanted NewObjID is refused with code 7 when another table already holds that id, and the
  // message names the id. Table 21, which also takes an HWID, refuses it the same way.
  CPropertySetPtr taken =
      Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
           Req().U("Table", 12).U("NewObjID", server).T("Name", "g").T("Data", "<RootXML/>"));
  EXPECT_EQ(ErrCode(taken), 7u);
  EXPECT_NE(ErrMsg(taken).find(std::to_string(server)), std::string::npos) << ErrMsg(taken);
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                         Req()
                             .U("Table", 21)
                             .T("HWID", "hw")
                             .U("NewObjID", server)
                             .T("Name", "pc")
                             .T("Data", "<RootXML/>"))),
            7u);

  // A free wanted id is granted as asked. The sequence then moves above it, so the next automatic
  // id after 500 is 501.
  CPropertySetPtr wanted =
      Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
           Req().U("Table", 12).U("NewObjID", 500).T("Name", "g").T("Data", "<RootXML/>"));
  ASSERT_EQ(ErrCode(wanted), 0u) << ErrMsg(wanted);
  EXPECT_EQ(U32(wanted, "NewObjID"), 500u);
  EXPECT_EQ(CreateIn(5, "next"), 501u);
}

class IdSpaceFileTest : public StoreFileTest {};

TEST_F(IdSpaceFileTest, StoreOfTheEarlierLayoutKeepsItsIdsAndNumbersAboveThem) {
  // The earlier layout numbered each table alone: id 1 is in tables 5 and 12.
  WriteEarlierLayout(R"sql(
INSERT INTO objects (tbl, id, name, admin_create) VALUES
  (5, 1, 'srv', 'old'), (12, 1, 'grp', 'old'), (5, 7, 'srv7', 'old');
INSERT INTO icons (id, md5, bytes) VALUES (9, '00', x'00');
)sql");

  // created is kept outside both WithStore calls, so the second call can check the id that follows
  // it.
  uint32_t created = 0;
  WithStore([&](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    EXPECT_EQ(
        Text(p.Handle(s, REMOTESETT_CMD_GETOBJ, Req().U("Table", 12).U("ID", 1)).reply, "Name"),
        "grp");
    // The id both tables hold needs its table; the others do not.
    CPropertySetPtr twice = p.Handle(s, REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", 1)).reply;
    EXPECT_EQ(ErrCode(twice), 4u);
    EXPECT_NE(ErrMsg(twice).find("tables 5, 12"), std::string::npos) << ErrMsg(twice);
    EXPECT_EQ(
        ErrCode(p.Handle(s, REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", 1).U("Flags", 2)).reply), 4u);
    // Adding Table 12 settles which object is meant, so the same request succeeds.
    EXPECT_EQ(
        ErrCode(p.Handle(s, REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", 1).U("Table", 12)).reply),
        0u);
    // Id 7 is held by table 5 alone, so an id-only request finds it without a table.
    EXPECT_EQ(Text(p.Handle(s, REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", 7)).reply, "AdminCreate"),
              "old");

    CPropertySetPtr r = p.Handle(s, REMOTESETT_CMD_CREATEOBJ,
                                 Req().U("Table", 12).T("Name", "new").T("Data", "<RootXML/>"))
                            .reply;
    created = U32(r, "NewObjID");
    // The highest id in the earlier store is the icon's 9, above the objects' 1 and 7, so the
    // first new id is 10.
    EXPECT_EQ(created, 10u) << "above the highest id of every table, the icons' included";
    // Deleting id 10 leaves the sequence at 10. The check after the restart shows that 10 is not
    // handed out again.
    EXPECT_EQ(
        ErrCode(p.Handle(s, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 12).U("ID", created)).reply),
        0u);
  });
  // The sequence is kept in the store: a restart does not hand the id out again.
  WithStore([&](qzsettd::CommandProcessor &p, qzsettd::SessionState &s) {
    CPropertySetPtr r = p.Handle(s, REMOTESETT_CMD_CREATEOBJ,
                                 Req().U("Table", 12).T("Name", "newer").T("Data", "<RootXML/>"))
                            .reply;
    // Per the comment above, the second WithStore stands for a restart: it gets created + 1, here
    // 11.
    EXPECT_EQ(U32(r, "NewObjID"), created + 1);
  });
}

}  // namespace
}  // namespace qzsettd_test
