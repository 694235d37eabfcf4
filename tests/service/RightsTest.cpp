// Administrators' rights: each command against each right, a disabled
// account, the site list, the last full administrator, and the object that
// `qzsettd add-account` creates.
#include <functional>
#include <map>

#include "ProcessorFixture.h"
#include "ServiceLogCapture.h"
#include "core/PropertySetXml.h"
#include "net/RemoteSettCommands.h"
#include "rights/RightsBook.h"
#include "startup/AccountSetup.h"

namespace qzsettd_test {
namespace {

using namespace qz;

// The eight permission flags that AdminData::Xml writes into every administrator object, in this
// order.
constexpr const char *kRightNames[] = {"full",    "farm",      "publishing",   "connection",
                                       "siteinf", "reporting", "client_mgmnt", "sessions_mgmnt"};

// The data of an administrator object, as the settings class writes it.
struct AdminData {
  // By default the account is enabled, every right is 0, all sites are allowed and the site list
  // is empty. So AdminData{"carol"} is an enabled administrator with no rights.
  AdminData(std::string name, uint32_t enabled = 1, std::map<std::string, uint32_t> flags = {},
            uint32_t allSites = 1, std::vector<uint32_t> sites = {})
      : name(std::move(name)),
        enabled(enabled),
        flags(std::move(flags)),
        allSites(allSites),
        sites(std::move(sites)) {}
  std::string name;
  uint32_t enabled;
  std::map<std::string, uint32_t> flags;  // unnamed flags: 0
  uint32_t allSites;
  std::vector<uint32_t> sites;

  // Writes every right in kRightNames, using 0 for any not in `flags`. Site entries are named by
  // position, zero-padded to four digits: the first is site0001, the tenth site0010. The site list
  // is written even when empty. The data ends up serialized under the root RootXML.
  std::string Xml() const {
    CPropertySetPtr permissions = CPropertySet::Create();
    for (const char *right : kRightNames) {
      const auto found = flags.find(right);
      permissions->SetUInt32(right, found == flags.end() ? 0 : found->second);
    }
    permissions->SetUInt32("allsites", allSites);
    CPropertySetPtr list = CPropertySet::Create();
    for (size_t i = 0; i < sites.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      const std::string element = "site" + std::string(4 - number.size(), '0') + number;
      list->SetPropertySet(element.c_str(), Req().U("site", sites[i]));
    }
    permissions->SetPropertySet("site", list);
    CPropertySetPtr set = Req()
                              .T("SID", "")
                              .U("Enabled", enabled)
                              .T("AdminName", name)
                              .U("NotifySystem", 1)
                              .Set("permissions", permissions);
    return PropertySets::PropertySetToXmlUtf8(set, "RootXML");
  }
};

class RightsTest : public ProcessorTest {
 protected:
  // Every test starts with alice logged on. bob stays logged off until a test logs him on.
  void SetUp() override {
    ProcessorTest::SetUp();
    ASSERT_EQ(ErrCode(Logon(m_alice, "alice", "alice-pw")), 0u);
  }
  // Creates or replaces an account's administrator object (as alice unless
  // another session is given).
  CPropertySetPtr SetAdmin(const AdminData &data, qzsettd::SessionState *as = nullptr) {
    qzsettd::SessionState &session = as ? *as : m_alice;
    uint32_t &id = m_adminIds[data.name];
    if (id == 0) {
      CPropertySetPtr r = Call(session, REMOTESETT_CMD_CREATEADMINOBJ,
                               Req().T("User", data.name).T("Data", data.Xml()));
      if (ErrCode(r) == 0) id = U32(r, "NewObjID");
      return r;
    }
    return Call(session, REMOTESETT_CMD_UPDATEADMINOBJ, Req().U("ID", id).T("Data", data.Xml()));
  }
  // Takes the highest change-log id, 0 for an empty log thanks to COALESCE, and 0xFFFFFFFF if the
  // query yields no row. Comparing it before and after a command shows whether that command
  // recorded a change.
  uint32_t LastChange() {
    qzsettd::SqliteStatement st(m_store.Db(), "SELECT COALESCE(MAX(id), 0) FROM changelog");
    return st.Step() ? st.U32(0) : 0xFFFFFFFF;
  }
  // Wraps one job as JobEnt0 with JobCnt 1, the smallest batch COMMITUPDATE takes here.
  static CPropertySetPtr Batch(const CPropertySetPtr &job) {
    CPropertySetPtr batch = CPropertySet::Create();
    batch->SetPropertySet("JobEnt0", job);
    batch->SetUInt32("JobCnt", 1);
    return batch;
  }
  // Creates as alice, named "o", so the objects a case needs exist whatever rights bob holds at
  // that moment.
  uint32_t CreateIn(uint32_t table, uint32_t site = 1) { return Create(m_alice, table, "o", site); }
  // Reads Result.ErrInfo.Right, the name a refusal gives for the missing right or condition, such
  // as "farm", "Enabled" or "allsites".
  static std::string Right(const CPropertySetPtr &reply) {
    return Text(Nested(Nested(reply, "Result"), "ErrInfo"), "Right");
  }

  std::map<std::string, uint32_t> m_adminIds;
};

// One row per command (or form of it): the right it needs ("" for none) and
// a request that succeeds when it is allowed, made afresh for each run.
TEST_F(RightsTest, EachCommandNeedsItsRightAndNoOther) {
  // bob logs on once, before he has an administrator object. Each SetAdmin in the loop changes the
  // rights of this same live session.
  ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  // The export and import cases share one file name. It is written once by alice at the export
  // before the loop.
  std::string exportName = "a.xml";
  struct Case {
    const char *what;
    uint16_t command;
    const char *right;
    std::function<CPropertySetPtr()> request;
  };
  // A create request in site 1 with an empty RootXML document. Cases add fields on top of it, such
  // as HWID for devices.
  const auto object = [](uint32_t table, const char *name = "n") {
    return Req().U("Table", table).U("SiteID", 1).T("Name", name).T("Data", "<RootXML/>");
  };
  // Raised by each run that needs a unique value, so no two of the eight passes send the same
  // hardware id, icon bytes or UniqueID.
  uint32_t hwid = 0;
  const Case cases[] = {
      {"create a server", REMOTESETT_CMD_CREATEOBJ, "farm", [&] { return object(1); }},
      {"create a client rule", REMOTESETT_CMD_CREATEOBJ, "client_mgmnt",
       [&] { return object(30); }},
      {"create connection settings", REMOTESETT_CMD_CREATEOBJ, "connection",
       [&] { return object(23); }},
      {"create reporting settings", REMOTESETT_CMD_CREATEOBJ, "reporting",
       [&] { return object(29); }},
      {"create an administrator by table", REMOTESETT_CMD_CREATEOBJ, "full",
       [&] { return object(33); }},
      {"create a device", REMOTESETT_CMD_CREATEOBJ, "client_mgmnt",
       [&] { return object(21).T("HWID", "hw-" + std::to_string(++hwid)).Get(); }},
      {"update a server", REMOTESETT_CMD_UPDATEOBJ, "farm",
       [&] { return Req().U("Table", 1).U("ID", CreateIn(1)).T("Name", "m").Get(); }},
      {"delete a server", REMOTESETT_CMD_DELETEOBJ, "farm",
       [&] { return Req().U("Table", 1).U("ID", CreateIn(1)).Get(); }},
      {"read a server", REMOTESETT_CMD_GETOBJ, "",
       [&] { return Req().U("Table", 1).U("ID", CreateIn(1)).Get(); }},
      {"read and lock a server", REMOTESETT_CMD_GETOBJ, "farm",
       [&] { return Req().U("Table", 1).U("ID", CreateIn(1)).U("Lock", 1).Get(); }},
      {"lock a published object", REMOTESETT_CMD_LOCKOBJ, "publishing",
       [&] { return Req().U("Table", 17).U("ID", CreateIn(17)).Get(); }},
      {"set flags of a client rule", REMOTESETT_CMD_SETOBJFLAGS, "client_mgmnt",
       [&] { return Req().U("ID", CreateIn(30)).U("Flags", 4).U("Table", 30).Get(); }},
      {"move a server in the order", REMOTESETT_CMD_CHANGEPRIORITY, "farm",
       [&] {
         // A first object is created so that the second one is not alone in table 2 of site 1 when
         // its priority changes.
         CreateIn(2);
         return Req().U("Table", 2).U("SiteID", 1).U("ID", CreateIn(2)).U("IncPriorty", 1).Get();
       }},
      {"list a table", REMOTESETT_CMD_ENUMOBJS, "", [&] { return Req().U("Table", 1).Get(); }},
      {"create a published object", REMOTESETT_CMD_CREATEPUBOBJ, "publishing",
       [&] { return Req().T("Name", "p").T("Data", "<RootXML/>").Get(); }},
      {"update a published object", REMOTESETT_CMD_UPDATEPUBOBJ, "publishing",
       [&] { return Req().U("ID", CreateIn(17)).T("Name", "q").Get(); }},
      {"create an icon", REMOTESETT_CMD_CREATEICON, "publishing",
       [&] { return Req().B("Data", "icon " + std::to_string(++hwid)).Get(); }},
      {"add a device", REMOTESETT_CMD_ADDDEVICE, "client_mgmnt",
       [&] { return Req().T("HWID", "hw-" + std::to_string(++hwid)).Get(); }},
      {"batch of load-balancing values", REMOTESETT_CMD_COMMITUPDATE, "connection",
       [&] { return Batch(Req().U("Table", 22).U("Action", 2).T("Key", "K").U("Data", 1)); }},
      {"batch of system values", REMOTESETT_CMD_COMMITUPDATE, "farm",
       [&] { return Batch(Req().U("Table", 26).U("Action", 2).T("Key", "K").U("Data", 1)); }},
      {"batch of published objects", REMOTESETT_CMD_COMMITUPDATE, "publishing",
       [&] {
         return Batch(
             Req().U("Table", 17).U("Action", 1).U("ID", 0xFFFFFFFF).T("Data", "<RootXML/>"));
       }},
      {"read the change log", REMOTESETT_CMD_GETCHANGELOG, "reporting",
       [&] { return Req().U("LastID", 0).U("NoOfEntries", 5).Get(); }},
      {"read a change-log entry", REMOTESETT_CMD_GETCHANGELOGENTRY, "reporting",
       [&] { return Req().U("ID", 1).Get(); }},
      {"list administrator sessions", REMOTESETT_CMD_GETADMINSESSIONS, "siteinf",
       [&] { return Req().U("SiteID", 0).Get(); }},
      {"create an object per site", REMOTESETT_CMD_CREATESITEOBJ, "farm",
       [&] { return Req().U("SiteID", 1).T("Data", "<RootXML/>").Get(); }},
      {"export", REMOTESETT_CMD_EXPORT, "farm", [&] { return Req().T("Path", exportName).Get(); }},
      {"import", REMOTESETT_CMD_IMPORT, "full", [&] { return Req().T("Path", exportName).Get(); }},
      {"create an administrator", REMOTESETT_CMD_CREATEADMINOBJ, "full",
       [&] { return Req().T("User", "carol").T("Data", AdminData{"carol"}.Xml()).Get(); }},
      {"keep a session's set", REMOTESETT_CMD_SESSSET620, "sessions_mgmnt",
       [&] { return Req().U("SessID", 3).U("Width", 800).Get(); }},
      {"keep a set", REMOTESETT_CMD_PASSSET618, "farm", [&] { return Req().U("A", 1).Get(); }},
      {"set a user property", REMOTESETT_CMD_SETUSERPROP, "farm",
       [&] { return Req().T("User", "u").U("Prop", 1).T("Data", "d").Get(); }},
      {"read a user property", REMOTESETT_CMD_GETUSERPROP, "",
       [&] { return Req().T("User", "u").U("Prop", 1).Get(); }},
      {"signal", REMOTESETT_CMD_SIGNAL77, "farm", [&] { return Req().Get(); }},
      {"ask whether a site is in use", REMOTESETT_CMD_ISSITEINUSE, "siteinf",
       [&] { return Req().U("SiteID", 1).Get(); }},
      {"release the published objects' locks", REMOTESETT_CMD_TABLECMD140, "publishing",
       [&] { return Req().U("Table", 17).Get(); }},
      {"announce a client rule", REMOTESETT_CMD_OBJCMD40, "client_mgmnt",
       [&] { return Req().U("ID", CreateIn(30)).U("Table", 30).Get(); }},
      {"command an agent", REMOTESETT_CMD_SENDREMOTEAGENTCMD, "farm",
       [&] { return Req().U("UniqueID", ++hwid).Get(); }},
      {"remove persistent guests", REMOTESETT_CMD_DELETEPERSISTENTUSERS, "farm",
       [&] { return Req().U("SiteID", 1).Get(); }},
      {"send a message", REMOTESETT_CMD_SENDMSG, "",
       [&] { return Req().T("Message", "hi").T("Users", "alice,").Get(); }},
      {"read the message log", REMOTESETT_CMD_GETMESSAGELOG, "",
       [&] { return Req().U("LastID", 0).U("NoOfEntries", 5).Get(); }},
  };
  // Exported as alice before the loop, so every import case finds the file whatever right bob
  // holds.
  ASSERT_EQ(ErrCode(Call(m_alice, REMOTESETT_CMD_EXPORT, Req().T("Path", exportName))), 0u);

  // bob holds one right at a time, "full" last (its import replaces the
  // store); the rights count from his next command, without a new logon.
  for (const char *held : {"farm", "publishing", "connection", "siteinf", "reporting",
                           "client_mgmnt", "sessions_mgmnt", "full"}) {
    // bob's data is rebuilt for each right, so only the right currently held is 1 and the right
    // from the previous pass is gone.
    AdminData bob{"bob"};
    bob.flags[held] = 1;
    ASSERT_EQ(ErrCode(SetAdmin(bob)), 0u) << held;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", holding \"" + held + "\"");
      // A case is allowed if it needs no right, if bob holds "full", or if the right matches
      // exactly. For example, holding "farm": "create a client rule" needs client_mgmnt and is
      // refused with 16, while "read a server" needs none and succeeds.
      const bool allowed =
          *c.right == 0 || std::string(held) == "full" || c.right == std::string(held);
      // The request is built before the change-log baseline is taken, because builders that call
      // CreateIn write changes as alice. Only bob's own command may be measured.
      const CPropertySetPtr request = c.request();
      const uint32_t changesBefore = LastChange();
      qzsettd::CommandResult r = Run(m_bob, c.command, request);
      if (allowed) {
        EXPECT_EQ(ErrCode(r.reply), 0u) << ErrMsg(r.reply);
        continue;
      }
      // A refusal gives code 16 and names both the missing right and the command number in
      // ErrInfo.
      EXPECT_EQ(ErrCode(r.reply), 16u) << ErrMsg(r.reply);
      EXPECT_EQ(Right(r.reply), c.right);
      EXPECT_EQ(U32(Nested(Nested(r.reply, "Result"), "ErrInfo"), "Command"), c.command);
      EXPECT_EQ(LastChange(), changesBefore) << "a refused command changes nothing";
    }
  }
}

TEST_F(RightsTest, RefusalsAreLoggedWithTheRightAndTheCommand) {
  // Captures log entries at warning level and above for the rest of the test.
  ServiceLogCapture log(qzsettd::kSvcWarning);
  // Here bob's object, granting only "farm", exists before he logs on.
  ASSERT_EQ(ErrCode(SetAdmin({"bob", 1, {{"farm", 1}}})), 0u);
  ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  CPropertySetPtr r = Call(m_bob, REMOTESETT_CMD_CREATEPUBOBJ, Req().T("Data", "<RootXML/>"));
  ASSERT_EQ(ErrCode(r), 16u);
  EXPECT_NE(ErrMsg(r).find("\"publishing\""), std::string::npos) << ErrMsg(r);
  // On failure, prints everything captured so the missing entry can be seen.
  EXPECT_FALSE(log.Find({"Refused command 42", "\"bob\"", "\"publishing\""}).empty()) << log.All();
}

TEST_F(RightsTest, ADisabledAccountCannotLogOnAndItsSessionStops) {
  ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  // Disables bob's account while his session is live. The "full" right does not outweigh Enabled
  // 0.
  ASSERT_EQ(ErrCode(SetAdmin({"bob", 0, {{"full", 1}}})), 0u);
  // The live session: every command refused, but it may log off.
  CPropertySetPtr r = Call(m_bob, REMOTESETT_CMD_ENUMOBJS, Req().U("Table", 1));
  EXPECT_EQ(ErrCode(r), 16u);
  EXPECT_EQ(Right(r), "Enabled");
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_LOGOFF, Req())), 0u);

  qzsettd::SessionState again;
  r = Logon(again, "BOB", "bob-pw");  // names compare case-insensitively
  EXPECT_EQ(ErrCode(r), 16u);
  EXPECT_EQ(Right(r), "Enabled");
  // A refused logon leaves the session not logged on.
  EXPECT_FALSE(again.loggedOn);
  // A wrong password is still only a wrong password.
  EXPECT_EQ(ErrCode(Logon(again, "bob", "nope")), 2u);

  // After the account is re-enabled, the same SessionState can log on again.
  ASSERT_EQ(ErrCode(SetAdmin({"bob", 1, {{"full", 1}}})), 0u);
  EXPECT_EQ(ErrCode(Logon(again, "bob", "bob-pw")), 0u);
}

TEST_F(RightsTest, WithoutAllSitesChangesStayInTheListedSites) {
  // bob holds "farm" but not all sites, and only sites 2 and 5 are listed.
  AdminData bob{"bob", 1, {{"farm", 1}}, 0, {2, 5}};
  ASSERT_EQ(ErrCode(SetAdmin(bob)), 0u);
  ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  // alice creates both objects, since her rights cover every site. inSite3 lies outside bob's
  // list.
  const uint32_t inSite2 = CreateIn(1, 2), inSite3 = CreateIn(1, 3);
  // The order of the cases matters: the refused move leaves inSite2 in site 2, so the later update
  // and delete of it in a listed site can succeed. Site 0 counts as unlisted too.
  struct Case {
    const char *what;
    uint16_t command;
    CPropertySetPtr request;
    uint32_t errCode;
  } cases[] = {
      {"create in a listed site", REMOTESETT_CMD_CREATEOBJ,
       Req().U("Table", 1).U("SiteID", 5).T("Data", "<RootXML/>"), 0},
      {"create elsewhere", REMOTESETT_CMD_CREATEOBJ,
       Req().U("Table", 1).U("SiteID", 3).T("Data", "<RootXML/>"), 16},
      {"create for the whole farm", REMOTESETT_CMD_CREATEOBJ,
       Req().U("Table", 1).U("SiteID", 0).T("Data", "<RootXML/>"), 16},
      {"update elsewhere", REMOTESETT_CMD_UPDATEOBJ,
       Req().U("Table", 1).U("ID", inSite3).T("Name", "x"), 16},
      {"move out of a listed site", REMOTESETT_CMD_UPDATEOBJ,
       Req().U("Table", 1).U("ID", inSite2).U("SiteID", 3), 16},
      {"delete elsewhere", REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 1).U("ID", inSite3), 16},
      {"value of another site", REMOTESETT_CMD_COMMITUPDATE,
       Batch(Req().U("Table", 26).U("SiteID", 3).U("Action", 2).T("Key", "K").U("Data", 1)), 16},
      {"value of a listed site", REMOTESETT_CMD_COMMITUPDATE,
       Batch(Req().U("Table", 26).U("SiteID", 2).U("Action", 2).T("Key", "K").U("Data", 1)), 0},
      {"object per site elsewhere", REMOTESETT_CMD_CREATESITEOBJ,
       Req().U("SiteID", 3).T("Data", "<RootXML/>"), 16},
      {"update in a listed site", REMOTESETT_CMD_UPDATEOBJ,
       Req().U("Table", 1).U("ID", inSite2).T("Name", "y"), 0},
      {"delete in a listed site", REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 1).U("ID", inSite2),
       0},
  };
  for (const Case &c : cases) {
    CPropertySetPtr r = Call(m_bob, c.command, c.request);
    EXPECT_EQ(ErrCode(r), c.errCode) << c.what << ": " << ErrMsg(r);
    if (c.errCode == 16) {
      // Each of these refusals names "allsites" rather than "farm", since bob holds farm.
      EXPECT_EQ(Right(r), "allsites") << c.what;
    }
  }
  // inSite3 still has the name "o", so the refused update and delete left it as it was.
  EXPECT_EQ(
      Text(Call(m_alice, REMOTESETT_CMD_GETOBJ, Req().U("Table", 1).U("ID", inSite3)), "Name"),
      "o");
}

TEST_F(RightsTest, TheLastFullAdministratorStays) {
  // bob's object grants only "farm", which makes alice the only full administrator.
  ASSERT_EQ(ErrCode(SetAdmin({"bob", 1, {{"farm", 1}}})), 0u);
  ASSERT_EQ(ErrCode(SetAdmin({"alice", 1, {{"full", 1}}})), 0u);
  // The exact XML alice holds, kept to show afterwards that the refused updates stored nothing.
  const std::string aliceData = AdminData{"alice", 1, {{"full", 1}}}.Xml();
  const uint32_t alice = m_adminIds["alice"];
  struct Case {
    const char *what;
    uint16_t command;
    CPropertySetPtr request;
  } cases[] = {
      {"take full", REMOTESETT_CMD_UPDATEADMINOBJ,
       Req().U("ID", alice).T("Data", AdminData{"alice", 1, {{"farm", 1}}}.Xml())},
      {"disable", REMOTESETT_CMD_UPDATEADMINOBJ,
       Req().U("ID", alice).T("Data", AdminData{"alice", 0, {{"full", 1}}}.Xml())},
      {"take full through the object form", REMOTESETT_CMD_UPDATEOBJ,
       Req()
           .U("Table", 33)
           .U("ID", alice)
           .T("Data", AdminData{"alice", 1, {{"reporting", 1}}}.Xml())},
  };
  for (const Case &c : cases) {
    CPropertySetPtr r = Call(m_alice, c.command, c.request);
    // Each attempt to leave no full administrator, through either command form, gives code 11 with
    // a message naming "full".
    EXPECT_EQ(ErrCode(r), 11u) << c.what;
    EXPECT_NE(ErrMsg(r).find("\"full\""), std::string::npos) << ErrMsg(r);
  }
  // The stored data still equals what SetAdmin wrote, byte for byte.
  EXPECT_EQ(Text(Call(m_alice, REMOTESETT_CMD_GETADMINOBJ, Req().U("ID", alice)), "Data"),
            aliceData);

  // Once bob is a full administrator too, alice may step down; then bob is
  // the last one.
  ASSERT_EQ(ErrCode(SetAdmin({"bob", 1, {{"full", 1}}})), 0u);
  // With bob full as well, alice may drop to "farm". That leaves bob as the last full
  // administrator.
  EXPECT_EQ(ErrCode(SetAdmin({"alice", 1, {{"farm", 1}}})), 0u);
  ASSERT_EQ(ErrCode(Logon(m_bob, "bob", "bob-pw")), 0u);
  // bob can neither disable himself nor give up "full" while he is the last one.
  EXPECT_EQ(ErrCode(SetAdmin({"bob", 0, {{"full", 1}}}, &m_bob)), 11u);
  EXPECT_EQ(ErrCode(SetAdmin({"bob", 1, {{"publishing", 1}}}, &m_bob)), 11u);
  // Deleting an object leaves its account at the defaults: full rights.
  EXPECT_EQ(ErrCode(Call(m_bob, REMOTESETT_CMD_DELETEOBJ, Req().U("Table", 33).U("ID", alice))),
            0u);
  // With alice's object deleted, she counts as full again, so bob is no longer the last and may
  // step down.
  EXPECT_EQ(ErrCode(SetAdmin({"bob", 1, {{"publishing", 1}}}, &m_bob)), 0u);
}

// Runs without a fixture. The account setup is called twice for the same name.
TEST(AccountSetup, AddAccountCreatesAFullAdministratorObjectOnce) {
  qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
  qztest::TempDir dir;
  const qzsettd::AccountSetup setup{dir.Path(), dir.Path() + "/settings.db", "Dana",
                                    kTestIterations};
  std::string error, note;
  // The first call creates the object. The second still succeeds with a note that it is there
  // already, and the password becomes pw-2, as checked at the end.
  ASSERT_TRUE(qzsettd::AddAdministratorAccount(setup, "pw-1", error, note)) << error;
  EXPECT_NE(note.find("created with full rights"), std::string::npos) << note;
  ASSERT_TRUE(qzsettd::AddAdministratorAccount(setup, "pw-2", error, note)) << error;
  EXPECT_NE(note.find("there already"), std::string::npos) << note;

  qzsettd::SettStore store;
  ASSERT_TRUE(store.Open(setup.dbFile));
  qzsettd::AdministratorMap administrators;
  ASSERT_TRUE(qzsettd::ScanAdministrators(store, administrators));
  // Administrators are keyed by lower-case name, while the object keeps the name as given, "Dana".
  ASSERT_EQ(administrators.count("dana"), 1u);
  EXPECT_TRUE(administrators["dana"].IsFullAdministrator());
  EXPECT_TRUE(administrators["dana"].allSites);
  std::vector<qzsettd::ObjectRecord> objects;
  // Lists table 33 for site 0, the table the administrator cases above write to. Exactly one
  // object must be there after both calls.
  ASSERT_TRUE(store.ListObjects(33, 0, objects));
  ASSERT_EQ(objects.size(), 1u) << "a second add-account of the same name adds no object";
  EXPECT_EQ(objects[0].name, "Dana");
  uint32_t id = 0;
  EXPECT_TRUE(qzsettd::Accounts(dir.Path() + "/accounts").Verify("dana", "pw-2", id));
}

}  // namespace
}  // namespace qzsettd_test
