// The catalogue commands beyond the object exports, through the command
// processor: one table of success and failure replies, then the behaviours
// that span several commands or sessions.
#include <algorithm>
#include <ctime>
#include <functional>

#include "ProcessorFixture.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd_test {
namespace {

using namespace qz;

// A third account, carol, is added to the accounts file but not logged on. Tests that need her log
// her on themselves.
class CatalogueTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_TRUE(qzsettd::Accounts(m_dir.Path() + "/accounts")
                    .AddOrReplace("carol", "carol-pw", kTestIterations));
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
    ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  }
  // Asks for NewObjID 0xFFFFFFFF and returns the id the reply carries. A failure is only an
  // EXPECT, so the test goes on with whatever U32 returns.
  uint32_t CreatePub(uint32_t parent, uint32_t previous, const char *name) {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_CREATEPUBOBJ,
                             Req()
                                 .U("ParentID", parent)
                                 .U("PubType", 1)
                                 .U("Previous", previous)
                                 .T("Name", name)
                                 .T("Data", "<RootXML/>")
                                 .U("NewObjID", 0xFFFFFFFF));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return U32(r, "NewObjID");
  }
  // Lists the children of a published folder in order, with 0 as the root.
  std::vector<uint32_t> Folder(uint32_t parent) {
    return IdList(Call(m_alice, REMOTESETT_CMD_ENUMPUBOBJS, Req().U("ParentID", parent)));
  }
};

TEST_F(CatalogueTest, EachCommandAnswersSuccessAndFailure) {
  // Table 5: "srv" (id 1, site 2, flags 3). Table 17: a folder holding one
  // application, and an empty folder.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                         Req()
                             .U("Table", 5)
                             .U("SiteID", 2)
                             .U("Flags", 3)
                             .T("Name", "srv")
                             .T("Data", "<RootXML><Srv/></RootXML>"))),
            0u);
  // Folder and empty sit at the root with empty after folder, and app is folder's only child.
  const uint32_t folder = CreatePub(0, 0, "folder");
  const uint32_t app = CreatePub(folder, 0, "app");
  const uint32_t empty = CreatePub(0, folder, "empty");
  // Site object 7 of table 43 in site 1 is what the site object cases below read, lock and try to
  // create again.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_CREATESITEOBJ,
                         Req()
                             .U("Table", 43)
                             .U("SiteID", 1)
                             .U("NewObjID", 7)
                             .T("Name", "s")
                             .T("Data", "<RootXML/>"))),
            0u);
  // The device's assigned id is kept for the "find a device" case, which must return it.
  CPropertySetPtr added =
      Call(m_alice, REMOTESETT_CMD_ADDDEVICE,
           Req().T("HWID", "hw-1").U("Config", 2).T("Name", "pc").U("State", 1));
  ASSERT_EQ(ErrCode(added), 0u);
  const uint32_t device = U32(added, "ID");

  using Check = std::function<void(const CPropertySetPtr &)>;
  // check defaults to nullptr, so failure cases leave it out. It runs only when the reply reports
  // success.
  struct Case {
    const char *what;
    uint16_t command;
    CPropertySetPtr request;
    uint32_t errCode;
    Check check = nullptr;  // reads a successful reply
  };
  // The cases run in order against one store, so later ones see earlier effects. Flags become 8,
  // app is locked and then unlocked, and id 7 is created in site 2 before site 2 is asked about.
  const Case cases[] = {
      {"version without a table of its own", REMOTESETT_CMD_GETSERVERVERSION, Req(), 0,
       [](auto r) { EXPECT_EQ(U32(r, "FreshInstall"), 0u); }},
      {"find by name", REMOTESETT_CMD_FINDOBJ, Req().U("Table", 5).T("Name", "srv"), 0,
       [](auto r) { EXPECT_EQ(U32(r, "ID"), 1u); }},
      {"find: names match exactly", REMOTESETT_CMD_FINDOBJ, Req().U("Table", 5).T("Name", "SRV"),
       5},
      {"find without a name", REMOTESETT_CMD_FINDOBJ, Req().U("Table", 5), 4},
      {"get by name in its site", REMOTESETT_CMD_GETOBJBYNAME,
       Req().T("Name", "srv").U("SiteID", 2).U("Table", 5).U("Lock", 0), 0,
       [](auto r) {
         EXPECT_EQ(U32(r, "ID"), 1u);
         EXPECT_EQ(Text(r, "Data"), "<RootXML><Srv/></RootXML>");
         EXPECT_EQ(U32(r, "Flags"), 3u);
       }},
      {"get by name in another site", REMOTESETT_CMD_GETOBJBYNAME,
       Req().T("Name", "srv").U("SiteID", 9).U("Table", 5).U("Lock", 0), 5},
      {"flags of an id alone", REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", 1).U("Flags", 8), 0},
      {"flags with the table named", REMOTESETT_CMD_SETOBJFLAGS,
       Req().U("ID", 1).U("Flags", 8).U("Table", 5), 0},
      {"flags with another table named", REMOTESETT_CMD_SETOBJFLAGS,
       Req().U("ID", 1).U("Flags", 8).U("Table", 17), 5},
      {"flags of a missing object", REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", 99).U("Flags", 8), 5},
      {"flags without flags", REMOTESETT_CMD_SETOBJFLAGS, Req().U("ID", 1).U("Table", 5), 4},
      {"audit of an id one table holds", REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", empty), 0,
       [](auto r) {
         EXPECT_EQ(Text(r, "AdminCreate"), "alice");
         // The audit carries a nonzero modification time next to its creator.
         EXPECT_NE(U32(r, "TimeLastMod"), 0u);
       }},
      {"audit of a missing object", REMOTESETT_CMD_GETOBJAUDIT, Req().U("ID", 99), 5},
      {"priority in the wrong site", REMOTESETT_CMD_CHANGEPRIORITY,
       Req().U("Table", 5).U("SiteID", 1).U("ID", 1).U("IncPriorty", 1).U("AffctdID", 0), 5},
      {"priority of the only object", REMOTESETT_CMD_CHANGEPRIORITY,
       Req().U("Table", 5).U("SiteID", 2).U("ID", 1).U("IncPriorty", 1).U("AffctdID", 0), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Ret"), 0u); }},
      {"priority without a direction", REMOTESETT_CMD_CHANGEPRIORITY,
       Req().U("Table", 5).U("SiteID", 2).U("ID", 1), 4},
      {"site object", REMOTESETT_CMD_GETSITEOBJ,
       Req().U("ID", 7).U("SiteID", 1).U("Lock", 0).U("Table", 43).U("ObjExtraInfo", 1), 0,
       [](auto r) {
         EXPECT_EQ(Text(r, "Name"), "s");
         EXPECT_EQ(Text(r, "AdminCreate"), "alice");
       }},
      {"site object of another site", REMOTESETT_CMD_GETSITEOBJ, Req().U("ID", 7).U("SiteID", 2),
       5},
      {"site object of another table", REMOTESETT_CMD_GETSITEOBJ,
       Req().U("ID", 7).U("SiteID", 1).U("Table", 44), 4},
      {"site object created again", REMOTESETT_CMD_CREATESITEOBJ,
       Req().U("Table", 43).U("SiteID", 1).U("NewObjID", 7).T("Data", "<RootXML/>"), 7},
      {"same id in another site", REMOTESETT_CMD_CREATESITEOBJ,
       Req().U("Table", 43).U("SiteID", 2).U("NewObjID", 7).U("Unlock", 1).T("Data", "<RootXML/>"),
       0, [](auto r) { EXPECT_EQ(U32(r, "NewObjID"), 7u); }},
      {"site object update of a missing one", REMOTESETT_CMD_UPDATESITEOBJ,
       Req().U("ID", 8).U("SiteID", 1).T("Name", "x"), 5},
      {"site object exists", REMOTESETT_CMD_SITEOBJEXISTS, Req().U("SiteID", 1).U("ID", 7), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Found"), 1u); }},
      {"site object does not exist", REMOTESETT_CMD_SITEOBJEXISTS, Req().U("SiteID", 3).U("ID", 7),
       0, [](auto r) { EXPECT_EQ(U32(r, "Found"), 0u); }},
      {"free site object's owner", REMOTESETT_CMD_GETSITEOBJLOCKOWNER,
       Req().U("ID", 7).U("SiteID", 1), 0, [](auto r) { EXPECT_EQ(Text(r, "LockOwner"), ""); }},
      {"lock a missing site object", REMOTESETT_CMD_LOCKSITEOBJ, Req().U("ID", 8).U("SiteID", 1),
       5},
      {"lock a published object", REMOTESETT_CMD_LOCKPUBOBJ, Req().U("ID", app).U("PubLockType", 1),
       0},
      {"lock a missing published object", REMOTESETT_CMD_LOCKPUBOBJ,
       Req().U("ID", 99).U("PubLockType", 1), 5},
      {"unlock a published object", REMOTESETT_CMD_UNLOCKPUBOBJ,
       Req().U("ID", app).U("PubLockType", 1), 0},
      {"folder that holds something", REMOTESETT_CMD_CHECKPUBFOLDER, Req().U("ParentID", folder), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Ret"), 1u); }},
      {"empty folder", REMOTESETT_CMD_CHECKPUBFOLDER, Req().U("ParentID", empty), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Ret"), 0u); }},
      {"missing folder", REMOTESETT_CMD_CHECKPUBFOLDER, Req().U("ParentID", 99), 5},
      {"move a folder into itself", REMOTESETT_CMD_MOVEPUBOBJ,
       Req().U("MoveID", folder).U("DragFolderID", 0).U("DropFolderID", folder), 4},
      {"move from a folder it is not in", REMOTESETT_CMD_MOVEPUBOBJ,
       Req().U("MoveID", app).U("DragFolderID", empty).U("DropFolderID", empty), 4},
      {"place after an object of another folder", REMOTESETT_CMD_PLACEPUBOBJ,
       Req().U("ID", empty).U("ParentID", 0).U("Previous", app), 4},
      {"place into a missing folder", REMOTESETT_CMD_PLACEPUBOBJ,
       Req().U("ID", app).U("ParentID", 99).U("Previous", 0), 5},
      {"add a device without a hardware id", REMOTESETT_CMD_ADDDEVICE,
       Req().T("HWID", "").U("Config", 0), 4},
      {"find a device", REMOTESETT_CMD_FINDOBJ,
       Req().U("Table", 21).T("HWID", "hw-1").U("Config", 2), 0,
       [device](auto r) { EXPECT_EQ(U32(r, "ID"), device); }},
      {"find a device of another configuration", REMOTESETT_CMD_FINDOBJ,
       Req().U("Table", 21).T("HWID", "hw-1").U("Config", 3), 5},
      {"create a device twice", REMOTESETT_CMD_CREATEOBJ,
       Req()
           .U("Table", 21)
           .T("HWID", "hw-1")
           .U("Config", 2)
           .T("Name", "dup")
           .T("Data", "<RootXML/>"),
       7},
      {"update a missing device", REMOTESETT_CMD_UPDATEOBJ,
       Req().U("ID", 9).U("Table", 21).T("HWID", "hw-9").U("Config", 0), 5},
      {"send a message to nobody", REMOTESETT_CMD_SENDMSG,
       Req().T("Message", "hi").T("Users", " , "), 4},
      {"send a message to a bad id", REMOTESETT_CMD_SENDMSG,
       Req().T("Message", "hi").T("UserID", "2x,"), 4},
      {"send a message without text", REMOTESETT_CMD_SENDMSG, Req().T("Users", "bob,"), 4},
      {"message log without a count", REMOTESETT_CMD_GETMESSAGELOG, Req().U("LastID", 0), 4},
      {"sessions without a site", REMOTESETT_CMD_GETADMINSESSIONS, Req(), 4},
      {"change-log entry 0", REMOTESETT_CMD_GETCHANGELOGENTRY, Req().U("ID", 0), 5},
      {"resolve nothing", REMOTESETT_CMD_RESOLVEACCOUNT, Req(), 4},
      {"resolve an unknown account", REMOTESETT_CMD_RESOLVEACCOUNT, Req().T("User", "zed"), 5},
      {"resolve an unknown SID", REMOTESETT_CMD_RESOLVEACCOUNT, Req().T("SID", "S-1-0"), 5},
      {"user property without a number", REMOTESETT_CMD_GETUSERPROP, Req().T("User", "u"), 4},
      {"user property of a broken name", REMOTESETT_CMD_SETUSERPROP,
       Req().T("User", "u\xFF").U("Prop", 1).T("Data", "d"), 4},
      {"user property without data", REMOTESETT_CMD_SETUSERPROP, Req().T("User", "u").U("Prop", 1),
       4},
      {"session set without a session", REMOTESETT_CMD_SESSSET620, Req().U("A", 1), 4},
      {"refresh a missing object", REMOTESETT_CMD_OBJCMD40, Req().U("ID", 99), 5},
      {"refresh without a table", REMOTESETT_CMD_TABLECMD50, Req(), 4},
      {"files outside the exports folder", REMOTESETT_CMD_CHECKFILES,
       Req().U("ID", 0).T("Location", "../accounts"), 8},
      {"backup agent to a missing site", REMOTESETT_CMD_SITECMD102,
       Req().U("ID", 6).U("BackupID", 1), 5},
      {"backup agent that is no agent", REMOTESETT_CMD_SITECMD130, Req().U("BackupID", 1), 5},
      {"site 0", REMOTESETT_CMD_SITECMD126, Req().U("SiteID", 0).T("SiteName", "all"), 4},
      {"site with a bad backup id", REMOTESETT_CMD_SITECMD126,
       Req().U("SiteID", 6).T("SiteName", "six").T("BackupIDs", "x"), 4},
      {"remove a missing site", REMOTESETT_CMD_SITECMD631, Req().U("SiteID", 6), 5},
      {"site 2 is in use", REMOTESETT_CMD_ISSITEINUSE, Req().U("SiteID", 2), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Ret"), 1u); }},
      {"guest of a missing host", REMOTESETT_CMD_ISGUESTINDB,
       Req().U("SiteID", 0).U("HstID", 99).T("GstID", "g"), 0,
       [](auto r) { EXPECT_EQ(U32(r, "Ret"), 0u); }},
      {"persistent users by a list that is none", REMOTESETT_CMD_DELETEPERSISTENTUSERS,
       Req().U("SiteID", 1).U("ID", 3), 4},
  };
  // Alice runs every case, and each reply must carry the expected code.
  for (const Case &c : cases) {
    CPropertySetPtr r = Call(m_alice, c.command, c.request);
    EXPECT_EQ(ErrCode(r), c.errCode) << c.what << ": " << ErrMsg(r);
    // Every failure must carry a message, and ErrMsg yields "<absent>" when there is none.
    if (c.errCode != 0) {
      EXPECT_NE(ErrMsg(r), "<absent>") << c.what << ": a failure names its cause";
    }
    // Requiring success in the reply keeps a wrong code from reading fields that are not there.
    if (c.check && ErrCode(r) == 0) {
      SCOPED_TRACE(c.what);
      c.check(r);
    }
  }

  // Every catalogue command but the version needs a logon.
  qzsettd::SessionState anonymous;
  // The same requests again from a session that never logged on: each must be answered with code
  // 1, except the version request.
  for (const Case &c : cases) {
    CPropertySetPtr r = Call(anonymous, c.command, c.request);
    EXPECT_EQ(ErrCode(r), c.command == REMOTESETT_CMD_GETSERVERVERSION ? 0u : 1u) << c.what;
  }
}

// 162 and 163 await no reply: the processor marks their results so, and
// hands the command to the other sessions and the answer to its sender.
TEST_F(CatalogueTest, AgentCommandsReachTheOtherSessionsAndTheAnswerItsSender) {
  // This session never logs on, so the agent command is refused and no one is told of it.
  qzsettd::SessionState anonymous;
  qzsettd::CommandResult r =
      Run(anonymous, REMOTESETT_CMD_SENDREMOTEAGENTCMD, Req().U("UniqueID", 1));
  // Even a refusal sets no reply to send.
  EXPECT_FALSE(r.sendReply);
  EXPECT_EQ(ErrCode(r.reply), 1u) << "before a logon it is dropped";
  EXPECT_TRUE(r.messages.empty());

  // UniqueID 7 marks the pending command, so the answer that names it can be sent back to alice.
  r = Run(m_alice, REMOTESETT_CMD_SENDREMOTEAGENTCMD,
          Req().U("SiteID", 0).U("ID", 5).U("Cmd", 3).U("UniqueID", 7));
  EXPECT_FALSE(r.sendReply);
  EXPECT_EQ(ErrCode(r.reply), 0u) << ErrMsg(r.reply);
  ASSERT_EQ(r.messages.size(), 1u) << "to bob, the one other session";
  EXPECT_EQ(r.messages[0].sessId, m_bob.sessId);
  EXPECT_EQ(r.messages[0].command, REMOTESETT_CMD_SENDREMOTEAGENTCMD);
  EXPECT_EQ(U32(r.messages[0].set, "Cmd"), 3u);

  // Bob's answer with UniqueID 7 goes to alice alone, with its fields unchanged.
  r = Run(m_bob, REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY,
          Req().U("UniqueID", 7).T("Outcome", "done"));
  EXPECT_FALSE(r.sendReply);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].sessId, m_alice.sessId);
  EXPECT_EQ(r.messages[0].command, REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY);
  EXPECT_EQ(Text(r.messages[0].set, "Outcome"), "done");
  // A second answer for the same UniqueID finds nothing waiting, so the first answer ended the
  // wait.
  r = Run(m_bob, REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, Req().U("UniqueID", 7));
  EXPECT_EQ(ErrCode(r.reply), 5u) << "answered once";
  EXPECT_TRUE(r.messages.empty());

  // A sender that logs off takes its waiting commands along.
  ASSERT_EQ(ErrCode(Run(m_alice, REMOTESETT_CMD_SENDREMOTEAGENTCMD, Req().U("UniqueID", 8)).reply),
            0u);
  // Alice logs off with UniqueID 8 still waiting.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_LOGOFF, Req())), 0u);
  r = Run(m_bob, REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, Req().U("UniqueID", 8));
  EXPECT_EQ(ErrCode(r.reply), 5u);
  EXPECT_TRUE(r.messages.empty());
}

TEST_F(CatalogueTest, AdminSessionsListTheLiveSessions) {
  // Collects the nested sets under AdminEntries in the order the reply holds them.
  auto list = [&](uint32_t site) {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_GETADMINSESSIONS, Req().U("SiteID", site));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    std::vector<CPropertySetPtr> entries;
    if (CPropertySetPtr all = Nested(r, "AdminEntries"))
      for (const auto &e : all->GetEntries()) entries.push_back(e.second.NestedSet());
    return entries;
  };
  // Taken before carol logs on, so her logon time can be at most 60 s past this.
  const uint32_t before = static_cast<uint32_t>(time(nullptr));
  qzsettd::SessionState carol;
  ASSERT_EQ(ErrCode(Call(carol, REMOTESETT_CMD_LOGON,
                         Req()
                             .U("SiteID", 3)
                             .U("BackupID", 4)
                             .T("User", "carol")
                             .T("Pass", "carol-pw")
                             .T("ComputerName", "DESK-7"))),
            0u);

  // Site 0 returns all three sessions in logon order, carol's site 3 session included.
  std::vector<CPropertySetPtr> all = list(0);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(U32(all[0], "ID"), m_alice.sessId);
  EXPECT_EQ(U32(all[1], "ID"), m_bob.sessId);
  const CPropertySetPtr &c = all[2];
  EXPECT_EQ(U32(c, "ID"), carol.sessId);
  EXPECT_EQ(U32(c, "UserID"), carol.userId);
  EXPECT_EQ(U32(c, "SiteID"), 3u);
  EXPECT_EQ(U32(c, "BackupID"), 4u);
  EXPECT_EQ(Text(c, "ComputerName"), "DESK-7");
  EXPECT_EQ(U32(c, "State"), 1u);
  // "Time" is decimal text: the logon time in seconds.
  const uint64_t logonTime = std::stoull(Text(c, "Time"));
  EXPECT_GE(logonTime, before);
  EXPECT_LE(logonTime, before + 60u);

  ASSERT_EQ(list(3).size(), 1u) << "a site lists only its own sessions";

  // A logoff and a lost connection drop their sessions; a new logon on the
  // same connection replaces its entry.
  ASSERT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_LOGOFF, Req().U("SessID", 0))), 0u);
  // EndSession ends carol's session the way a lost connection does, without a logoff command.
  m_processor->EndSession(carol);
  all = list(0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(U32(all[0], "ID"), m_alice.sessId);
  // A second logon in alice's SessionState leaves one entry, and it carries her new sessId.
  ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
  all = list(0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(U32(all[0], "ID"), m_alice.sessId);
}

TEST_F(CatalogueTest, SiteObjectLocksBetweenSessions) {
  // Id 5 exists in both site 1 and site 2, so a lock in one site can be checked against the other.
  for (uint32_t site : {1u, 2u})
    ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_CREATESITEOBJ,
                           Req()
                               .U("Table", 43)
                               .U("SiteID", site)
                               .U("NewObjID", 5)
                               .T("Name", "x")
                               .T("Data", "<RootXML/>"))),
              0u);
  // Sends only id 5 and a site, with site 1 unless told otherwise.
  auto as = [&](qzsettd::SessionState &s, uint16_t command, uint32_t site = 1) {
    return Call(s, command, Req().U("ID", 5).U("SiteID", site));
  };
  ASSERT_EQ(ErrCode(as(m_alice, REMOTESETT_CMD_LOCKSITEOBJ)), 0u);
  EXPECT_EQ(ErrCode(as(m_alice, REMOTESETT_CMD_LOCKSITEOBJ)), 0u) << "the holder may lock again";
  EXPECT_EQ(ErrCode(as(m_alice, REMOTESETT_CMD_ISSITEOBJLOCKED)), 0u) << "own locks do not block";

  // The refusal's ErrInfo names the session that holds the lock.
  CPropertySetPtr refused = as(m_bob, REMOTESETT_CMD_LOCKSITEOBJ);
  EXPECT_EQ(ErrCode(refused), 6u);
  EXPECT_EQ(U32(Nested(Nested(refused, "Result"), "ErrInfo"), "LockSessID"), m_alice.sessId);
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_ISSITEOBJLOCKED)), 6u);
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_UNLOCKSITEOBJ)), 6u);
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_UPDATESITEOBJ,
                         Req().U("ID", 5).U("SiteID", 1).T("Name", "taken"))),
            6u);
  // Asking GETSITEOBJ with Lock 1 to lock is refused too. A plain read without Lock still works
  // further down.
  EXPECT_EQ(
      ErrCode(Call(m_bob, REMOTESETT_CMD_GETSITEOBJ, Req().U("ID", 5).U("SiteID", 1).U("Lock", 1))),
      6u);
  // The lock owner is reported by user name.
  EXPECT_EQ(Text(as(m_bob, REMOTESETT_CMD_GETSITEOBJLOCKOWNER), "LockOwner"), "alice");
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_LOCKSITEOBJ, 2)), 0u)
      << "the same id in another site is apart";

  // An update that keeps the lock, then one that lets it go.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_UPDATESITEOBJ,
                         Req().U("ID", 5).U("SiteID", 1).T("Name", "mine").U("Unlock", 0))),
            0u);
  // Unlock 0 keeps alice's lock after the update, so bob is still blocked.
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_ISSITEOBJLOCKED)), 6u);
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_UPDATESITEOBJ,
                         Req().U("ID", 5).U("SiteID", 1).T("Name", "done"))),
            0u);
  // The update without Unlock released the lock.
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_ISSITEOBJLOCKED)), 0u);

  // A lock goes with its session's logoff, and blocks an import meanwhile.
  ASSERT_EQ(ErrCode(as(m_alice, REMOTESETT_CMD_LOCKSITEOBJ)), 0u);
  // Export works while a lock is held, but an import of the same file is refused with 6.
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_EXPORT, Req().T("Path", "all.xml"))), 0u);
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_IMPORT, Req().T("Path", "all.xml"))), 6u);
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_LOGOFF, Req().U("SessID", 0))), 0u);
  // Alice's logoff released her lock, so bob can take it.
  EXPECT_EQ(ErrCode(as(m_bob, REMOTESETT_CMD_LOCKSITEOBJ)), 0u);
  // The name "done" from the last update was kept.
  EXPECT_EQ(Text(Call(m_bob, REMOTESETT_CMD_GETSITEOBJ, Req().U("ID", 5).U("SiteID", 1)), "Name"),
            "done");
}

TEST_F(CatalogueTest, MessagesReachNamedSessionsAndOnlyTheirLogs) {
  qzsettd::SessionState carol;
  ASSERT_EQ(ErrCode(Logon(carol, "carol", "carol-pw")), 0u);
  // Bob by name (in another letter case), carol by id; the claimed sender is ignored.
  qzsettd::CommandResult sent = Run(m_alice, REMOTESETT_CMD_SENDMSG,
                                    Req()
                                        .T("Message", "maintenance at 6")
                                        .T("Users", "BOB,")
                                        .T("UserID", std::to_string(carol.userId) + ",")
                                        .T("User", "mallory"));
  ASSERT_EQ(ErrCode(sent.reply), 0u) << ErrMsg(sent.reply);
  // Deliveries follow the request, the Users list first and then UserID, and the upper-case "BOB"
  // still reaches bob.
  ASSERT_EQ(sent.messages.size(), 2u);
  EXPECT_EQ(sent.messages[0].sessId, m_bob.sessId);
  EXPECT_EQ(sent.messages[1].sessId, carol.sessId);
  for (const qzsettd::MessageDelivery &m : sent.messages) {
    EXPECT_EQ(m.command, REMOTESETT_CMD_SENDMSG_NOTIF);
    // The sender is alice, the session's own user, not the "mallory" named in the request.
    EXPECT_EQ(Text(m.set, "FromUser"), "alice");
    EXPECT_EQ(Text(m.set, "Data"), "maintenance at 6");
  }
  // Bob to carol only; a message to someone not logged on is kept, not delivered.
  ASSERT_EQ(
      ErrCode(Call(m_bob, REMOTESETT_CMD_SENDMSG, Req().T("Message", "psst").T("Users", "carol,"))),
      0u);
  m_processor->EndSession(carol);
  // Carol's session is gone, so nothing is delivered, yet the message is still logged.
  EXPECT_TRUE(Run(m_bob, REMOTESETT_CMD_SENDMSG, Req().T("Message", "later").T("Users", "carol"))
                  .messages.empty());

  // Reads up to 10 entries after LastID, and the reply's NoOfEntries must match the entries it
  // holds.
  auto log = [&](qzsettd::SessionState &s, uint32_t lastId) {
    CPropertySetPtr r =
        Call(s, REMOTESETT_CMD_GETMESSAGELOG, Req().U("LastID", lastId).U("NoOfEntries", 10));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    std::vector<std::string> texts;
    if (CPropertySetPtr entries = Nested(r, "Entries"))
      for (const auto &e : entries->GetEntries())
        texts.push_back(Text(e.second.NestedSet(), "Data"));
    EXPECT_EQ(U32(r, "NoOfEntries"), texts.size());
    return texts;
  };
  // A log holds messages its user sent or received. Alice has only the one she sent.
  EXPECT_EQ(log(m_alice, 0), (std::vector<std::string>{"maintenance at 6"}));
  EXPECT_EQ(log(m_bob, 0), (std::vector<std::string>{"maintenance at 6", "psst", "later"}));
  // Messages are numbered 1 to 3 in the order sent, so LastID 1 skips the first and LastID 3
  // leaves none.
  EXPECT_EQ(log(m_bob, 1), (std::vector<std::string>{"psst", "later"}));
  EXPECT_EQ(log(m_bob, 3), (std::vector<std::string>{}));
  // The log is kept per account, so carol, logging on in upper case, sees all three messages, the
  // one sent while she was away included.
  ASSERT_EQ(ErrCode(Logon(carol, "CAROL", "carol-pw")), 0u);
  EXPECT_EQ(log(carol, 0), (std::vector<std::string>{"maintenance at 6", "psst", "later"}));
}

TEST_F(CatalogueTest, PriorityMovesOnePlaceAndChecksItsNeighbour) {
  // Priorities follow creation order in site 1 of table 8. The site 2 object never shows in the
  // lists below.
  const uint32_t a = Create(m_alice, 8, "a", 1), b = Create(m_alice, 8, "b", 1),
                 c = Create(m_alice, 8, "c", 1);
  Create(m_alice, 8, "other site", 2);
  // Sorts the ids by the Priority stored in each "Obj%04u" entry.
  auto order = [&] {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS,
                             Req().U("Table", 8).U("SiteID", 1).U("IncludeData", 1));
    std::vector<std::pair<uint32_t, uint32_t>> byPriority;
    for (uint32_t id : IdList(r)) {
      char entry[16];
      snprintf(entry, sizeof entry, "Obj%04u", id);
      byPriority.emplace_back(U32(Nested(Nested(r, "Data"), entry), "Priority"), id);
    }
    std::sort(byPriority.begin(), byPriority.end());
    std::vector<uint32_t> ids;
    for (const auto &p : byPriority) ids.push_back(p.second);
    return ids;
  };
  auto move = [&](qzsettd::SessionState &s, uint32_t id, uint32_t up, uint32_t affected) {
    return Call(
        s, REMOTESETT_CMD_CHANGEPRIORITY,
        Req().U("Table", 8).U("SiteID", 1).U("ID", id).U("IncPriorty", up).U("AffctdID", affected));
  };
  EXPECT_EQ(order(), (std::vector<uint32_t>{a, b, c}));
  qzsettd::CommandResult moved =
      Run(m_bob, REMOTESETT_CMD_CHANGEPRIORITY,
          Req().U("Table", 8).U("SiteID", 1).U("ID", c).U("IncPriorty", 1).U("AffctdID", b));
  // Ret 1 reports the move. Both c and the b it passed changed place.
  ASSERT_EQ(ErrCode(moved.reply), 0u) << ErrMsg(moved.reply);
  EXPECT_EQ(U32(moved.reply, "Ret"), 1u);
  EXPECT_EQ(moved.changes.size(), 2u) << "both objects changed place";
  EXPECT_EQ(order(), (std::vector<uint32_t>{a, c, b}));
  // The neighbour's audit names bob too, though only c was asked to move.
  EXPECT_EQ(
      Text(Call(m_alice, REMOTESETT_CMD_GETOBJ, Req().U("Table", 8).U("ID", b)), "AdminLastMod"),
      "bob");

  // a's neighbour is c now, so an AffctdID of b is refused.
  EXPECT_EQ(ErrCode(move(m_alice, a, 0, b)), 4u) << "b is no longer next to a";
  // Moving the first object up changes nothing and returns Ret 0 without an error.
  EXPECT_EQ(U32(move(m_alice, a, 1, 0), "Ret"), 0u) << "already first";
  ASSERT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_LOCKOBJ, Req().U("Table", 8).U("ID", a))), 0u);
  // Moving c up would swap it with a, which bob has locked, so the order stays a, c, b.
  EXPECT_EQ(ErrCode(move(m_alice, c, 1, 0)), 6u) << "the neighbour is locked by bob";
  EXPECT_EQ(order(), (std::vector<uint32_t>{a, c, b}));
  // With AffctdID 0 the neighbour is found by the service, and b passes c.
  EXPECT_EQ(U32(move(m_alice, b, 1, 0), "Ret"), 1u);
  EXPECT_EQ(order(), (std::vector<uint32_t>{a, b, c}));
}

TEST_F(CatalogueTest, PublishedObjectsMoveAndPlaceInTheTree) {
  // Starting tree: the root holds left then right, left holds x then y, and right holds z.
  const uint32_t left = CreatePub(0, 0, "left");
  const uint32_t right = CreatePub(0, left, "right");
  const uint32_t x = CreatePub(left, 0, "x");
  const uint32_t y = CreatePub(left, x, "y");
  const uint32_t z = CreatePub(right, 0, "z");

  // Drop x into "right" in front of z.
  qzsettd::CommandResult moved = Run(m_alice, REMOTESETT_CMD_MOVEPUBOBJ,
                                     Req()
                                         .U("MoveID", x)
                                         .U("DragFolderID", left)
                                         .U("DragPrevID", 0)
                                         .U("DragNextID", y)
                                         .U("DropFolderID", right)
                                         .U("DropPrevID", 0)
                                         .U("DropNextID", z));
  // Only x is announced, though its old and new neighbours were relinked.
  ASSERT_EQ(ErrCode(moved.reply), 0u) << ErrMsg(moved.reply);
  ASSERT_EQ(moved.changes.size(), 1u);
  EXPECT_EQ(moved.changes[0].id, x);
  EXPECT_EQ(Folder(left), (std::vector<uint32_t>{y}));
  EXPECT_EQ(Folder(right), (std::vector<uint32_t>{x, z}));

  // Place y after z, then the whole "left" folder into "right" after x.
  ASSERT_EQ(
      ErrCode(Call(m_alice, REMOTESETT_CMD_PLACEPUBOBJ,
                   Req().U("ID", y).U("ParentID", right).U("Previous", z).U("DragNextID", 0))),
      0u);
  // Previous z places y after z at the end of right.
  EXPECT_EQ(Folder(right), (std::vector<uint32_t>{x, z, y}));
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_PLACEPUBOBJ,
                         Req().U("ID", left).U("ParentID", right).U("Previous", x))),
            0u);
  // The left folder moves with y as its content and lands after x. The root now holds only right.
  EXPECT_EQ(Folder(right), (std::vector<uint32_t>{x, left, z, y}));
  EXPECT_EQ(Folder(0), (std::vector<uint32_t>{right}));
  // Left now sits inside right, so moving right into left would loop.
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_PLACEPUBOBJ,
                         Req().U("ID", right).U("ParentID", left).U("Previous", 0))),
            4u)
      << "a folder cannot go below itself";

  // Another session's lock keeps the object where it is.
  ASSERT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_LOCKPUBOBJ, Req().U("ID", z).U("PubLockType", 0))),
            0u);
  // Bob's lock on z blocks alice both from placing it and from unlocking it.
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_PLACEPUBOBJ,
                         Req().U("ID", z).U("ParentID", 0).U("Previous", 0))),
            6u);
  EXPECT_EQ(
      ErrCode(Call(m_alice, REMOTESETT_CMD_UNLOCKPUBOBJ, Req().U("ID", z).U("PubLockType", 0))),
      6u);
  EXPECT_EQ(Folder(right), (std::vector<uint32_t>{x, left, z, y}));
}

TEST_F(CatalogueTest, DevicesAreKnownByHardwareIdAndConfiguration) {
  // Adds a device named after its HWID at the root, with the given config and state.
  auto add = [&](const char *hwid, uint32_t config, uint32_t state) {
    CPropertySetPtr r = Call(m_alice, REMOTESETT_CMD_ADDDEVICE,
                             Req()
                                 .T("HWID", hwid)
                                 .U("Config", config)
                                 .U("Type", 2)
                                 .T("Name", hwid)
                                 .U("ParentID", 0)
                                 .U("State", state));
    EXPECT_EQ(ErrCode(r), 0u) << ErrMsg(r);
    return r;
  };
  const uint32_t managed = U32(add("hw-a", 0, 1), "ID");
  const uint32_t unmanaged = U32(add("hw-b", 0, 0), "ID");
  // The pair of HWID and Config is already known, so the existing id comes back. The State 0 asked
  // for is ignored.
  CPropertySetPtr again = add("hw-a", 0, 0);
  EXPECT_EQ(U32(again, "ID"), managed) << "a known device is not added twice";
  EXPECT_EQ(U32(again, "State"), 1u) << "and keeps its state";
  // The same HWID under another Config is a separate device.
  const uint32_t otherConfig = U32(add("hw-a", 1, 1), "ID");
  EXPECT_NE(otherConfig, managed);

  // Unmanaged devices (state 0) are listed only when ShowUnmanaged is 1.
  CPropertySetPtr listed = Call(m_bob, REMOTESETT_CMD_ENUMDEVICES, Req().U("ShowUnmanaged", 0));
  EXPECT_EQ(IdList(listed), (std::vector<uint32_t>{managed, otherConfig}));
  // Obj0001 is the entry for id 1, which the test expects to be hw-a.
  EXPECT_EQ(Text(Nested(Nested(listed, "Data"), "Obj0001"), "HWID"), "hw-a");
  EXPECT_EQ(IdList(Call(m_bob, REMOTESETT_CMD_ENUMDEVICES, Req().U("ShowUnmanaged", 1))),
            (std::vector<uint32_t>{managed, unmanaged, otherConfig}));

  // The device forms of create, update and find.
  CPropertySetPtr created = Call(m_alice, REMOTESETT_CMD_CREATEOBJ,
                                 Req()
                                     .U("Table", 21)
                                     .T("HWID", "hw-c")
                                     .U("Config", 0)
                                     .T("Name", "c")
                                     .U("SiteID", 1)
                                     .T("Data", "<RootXML><Dev/></RootXML>"));
  ASSERT_EQ(ErrCode(created), 0u) << ErrMsg(created);
  const uint32_t c = U32(created, "NewObjID");
  EXPECT_EQ(Text(created, "AdminCreate"), "alice");
  // Bob's update changes the identity from hw-c to hw-d. The old pair is no longer found, and the
  // new one finds c.
  CPropertySetPtr updated = Call(m_bob, REMOTESETT_CMD_UPDATEOBJ,
                                 Req()
                                     .U("ID", c)
                                     .U("Table", 21)
                                     .T("HWID", "hw-d")
                                     .U("Config", 0)
                                     .T("Name", "d")
                                     .U("SiteID", 1)
                                     .T("Data", "<RootXML><Dev2/></RootXML>"));
  ASSERT_EQ(ErrCode(updated), 0u) << ErrMsg(updated);
  EXPECT_EQ(Text(updated, "AdminLastMod"), "bob");
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_FINDOBJ,
                         Req().U("Table", 21).T("HWID", "hw-c").U("Config", 0))),
            5u);
  EXPECT_EQ(U32(Call(m_alice, REMOTESETT_CMD_FINDOBJ,
                     Req().U("Table", 21).T("HWID", "hw-d").U("Config", 0)),
                "ID"),
            c);
  // Taking another device's HWID and Config gives 7, the same code as creating a device twice.
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_UPDATEOBJ,
                         Req().U("ID", c).U("Table", 21).T("HWID", "hw-a").U("Config", 0))),
            7u)
      << "another device's identity is refused";
  // The plain object commands see devices as objects of table 21.
  CPropertySetPtr got = Call(m_alice, REMOTESETT_CMD_GETOBJ, Req().U("Table", 21).U("ID", c));
  // Device data is stored and returned like any object's data.
  EXPECT_EQ(Text(got, "Data"), "<RootXML><Dev2/></RootXML>");
  // A plain delete removes the device, after which its identity is no longer found.
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 21).U("ID", c))), 0u);
  EXPECT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_FINDOBJ,
                         Req().U("Table", 21).T("HWID", "hw-d").U("Config", 0))),
            5u);
}

}  // namespace
}  // namespace qzsettd_test
