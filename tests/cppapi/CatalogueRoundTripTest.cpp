// The catalogue commands qzsettd serves beyond the object exports, each
// sent through the C++ interface and its answer read back the way a front
// end reads it: one row per command or group of commands that work together.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "common/ServiceFixture.h"
#include "qzsett/qzsett.hpp"

namespace {

// The server messages a session received, for a test to wait on.
struct Mailbox {
  // Put runs from the sessions' notification handlers while a test waits in Take, so every access
  // to messages and every wait goes through this one mutex.
  std::mutex mutex;
  std::condition_variable arrived;
  // Kept in arrival order with each message's command beside it, so Take hands out the oldest
  // match first and leaves messages of other commands queued for later calls.
  std::vector<std::pair<uint16_t, qzsett::PropertySet>> messages;

  void Put(uint16_t command, qzsett::PropertySet message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(command, std::move(message));
    // Wakes every waiting Take to scan the list again; a waiter that wants another command finds
    // nothing and waits once more.
    arrived.notify_all();
  }
  // The first message of `command` within 10 s; false when none came.
  bool Take(uint16_t command, qzsett::PropertySet &out) {
    std::unique_lock<std::mutex> lock(mutex);
    for (bool found = false;;) {
      for (auto it = messages.begin(); it != messages.end() && !found; ++it)
        if (it->first == command) {
          out = it->second;
          messages.erase(it);
          found = true;
        }
      if (found) return true;
      // The 10 s start over after each wake-up, so messages of other commands arriving now and
      // then can keep a Take waiting longer than 10 s in all; only a full 10 s with no Put gives
      // false.
      if (arrived.wait_for(lock, std::chrono::seconds(10)) == std::cv_status::timeout) return false;
    }
  }
};

class CatalogueRoundTrip : public qztest::ServiceFixture {
 protected:
  // Two accounts, one per session, so a case can watch a command from one session reach the other.
  CatalogueRoundTrip() : ServiceFixture({{"admin", "secret"}, {"other", "pw2"}}) {}

  void SetUp() override {
    ServiceFixture::SetUp();
    // A fatal failure in the base SetUp means there is no service to talk to, so nothing below
    // runs.
    if (HasFatalFailure()) return;
    TrustService();
    // Initialize follows TrustService because the library reads its trust at start-up.
    ASSERT_TRUE(qzsett::Initialize());
    // The handlers go in before Connect so no server message after a logon is missed; each session
    // fills its own mailbox.
    m_s.SetNotificationHandler(
        [this](uint16_t c, qzsett::PropertySet m) { m_sMail.Put(c, std::move(m)); });
    m_t.SetNotificationHandler(
        [this](uint16_t c, qzsett::PropertySet m) { m_tMail.Put(c, std::move(m)); });
    ASSERT_TRUE(m_s.Connect(Server(), "admin", "secret"));
    ASSERT_TRUE(m_t.Connect(Server(), "other", "pw2"));
  }
  void TearDown() override {
    // The handlers are cleared before the sessions disconnect, so no late message reaches a
    // mailbox while the fixture is being torn down.
    m_s.SetNotificationHandler(nullptr);
    m_t.SetNotificationHandler(nullptr);
    m_s.Disconnect();
    m_t.Disconnect();
    ServiceFixture::TearDown();
  }
  // A new object of the table and site; its id.
  uint32_t Create(uint32_t table, uint32_t site, const std::string &name,
                  const std::string &data = "<RootXML/>") {
    qzsett::SettObject obj;
    obj.Name = name;
    obj.SiteID = site;
    obj.Data = data;
    // kNoId until CreateObj writes an id; the failure check is only an EXPECT, so the case goes on
    // with whatever id came back.
    uint32_t id = qzsett::kNoId;
    const qzsett::Status st = qzsett::ObjectCommands(m_s).CreateObj(table, obj, {}, &id, nullptr);
    EXPECT_TRUE(st) << st.message();
    return id;
  }

  qzsett::Session m_s, m_t;  // "admin" and "other"
  Mailbox m_sMail, m_tMail;
};

// ASSERT_TRUE returns from the enclosing function, which in the table below is a case's lambda: a
// failing call ends that case only, and the loop goes on to the next.
#define OK(call)                       \
  do {                                 \
    const qzsett::Status st_ = (call); \
    ASSERT_TRUE(st_) << st_.message(); \
  } while (0)

TEST_F(CatalogueRoundTrip, EachNewlyServedCommand) {
  qzsett::ConnectionCommands conn(m_s), theirConn(m_t);
  qzsett::ObjectCommands objects(m_s), theirObjects(m_t);
  qzsett::SiteCommands sites(m_s);
  qzsett::VdiCommands vdi(m_s);
  qzsett::VdiGuestCommands guests(m_s);
  // The cases run in order on the same two sessions and service, so objects, locks and counters
  // left by one case are still there for the next; the checks allow for that.
  const struct {
    const char *commands;
    std::function<void()> run;
  } cases[] = {
      {"92 by name and by SID",
       [&] {
         // The SID starts non-empty so that the empty SID checked below proves the reply overwrote
         // it.
         qzsett::Account account{"", "ignored"};
         OK(conn.ResolveAccount("ADMIN", std::nullopt, &account));
         EXPECT_EQ(account.User, "admin");
         EXPECT_EQ(account.SID, "") << "no administrator object names it";
         qzsett::PropertySet admin;
         admin.SetText("AdminName", "other");
         admin.SetUInt32("Enabled", 1);
         qzsett::AdminObject obj;
         obj.Name = "other";
         obj.Data = admin.ToXml();
         obj.SID = "S-1-5-21-7";
         OK(qzsett::IconAdminDeviceCommands(m_s).CreateAdminObj(obj, {}, nullptr, nullptr));
         // Reset so the lookup by SID alone cannot pass on the user read by name above.
         account = qzsett::Account{};
         OK(conn.ResolveAccount("", std::string("S-1-5-21-7"), &account));
         EXPECT_EQ(account.User, "other");
         // An unknown name gives code 5.
         EXPECT_EQ(conn.ResolveAccount("nobody", std::nullopt, &account).code(), 5);
       }},
      {"300, 302",
       [&] {
         std::string data;
         // Set under one letter case and read under another: the key matches regardless of case.
         OK(conn.SetUserProp("CORP\\Ann", 7, "wide screen"));
         OK(conn.GetUserProp("corp\\ann", 7, &data));
         EXPECT_EQ(data, "wide screen");
         // Preset so the check below proves a declined read leaves the output as it was.
         data = "untouched";
         EXPECT_EQ(conn.GetUserProp("corp\\ann", 8, &data).code(), qzsett::kErrDeclined)
             << "not set: \"Ret\" 0";
         EXPECT_EQ(data, "untouched");
       }},
      {"618, 620, 624",
       [&] {
         qzsett::PropertySet a, b, c, kept, data;
         a.SetUInt32("A", 1);
         b.SetText("B", "two");
         c.SetUInt32("C", 3);
         OK(conn.PassSet618(a));
         // 620 keeps its set per session number; the stored copy is read back under "Sess0012" and
         // holds no SessID key of its own.
         OK(conn.SessSet620(12, b));
         OK(conn.PassSet624(c));
         uint32_t number = 0;
         std::string text;
         OK(objects.GetTableData(618, 0, &data));
         ASSERT_TRUE(data.GetSet("Set", kept));
         EXPECT_TRUE(kept.GetUInt32("A", number) && number == 1);
         OK(objects.GetTableData(620, 0, &data));
         ASSERT_TRUE(data.GetSet("Sess0012", kept));
         EXPECT_TRUE(kept.GetText("B", text) && text == "two");
         EXPECT_EQ(kept.TypeOf("SessID"), qzsett::PropertySet::Type::None);
         OK(objects.GetTableData(624, 0, &data));
         ASSERT_TRUE(data.GetSet("Set", kept));
         EXPECT_TRUE(kept.GetUInt32("C", number) && number == 3);
       }},
      {"77, 246",
       [&] {
         // Preset to 9 so the zero answers prove the reply wrote them.
         uint32_t count = 9, time = 9;
         OK(conn.GetCount246(&count, &time));
         EXPECT_EQ(count, 0u);
         EXPECT_EQ(time, 0u);
         OK(conn.Signal77());
         // One signal from each session: the count of 2 below is kept across sessions, not per
         // session.
         OK(theirConn.Signal77());
         OK(conn.GetCount246(&count, &time));
         EXPECT_EQ(count, 2u);
         EXPECT_GT(time, 0u);
       }},
      {"132",
       [&] {
         uint32_t before = 0, after = 0, time = 0;
         // Only the rise by one is checked, as objects made by earlier cases are already counted.
         OK(conn.GetCount132(&before, &time));
         Create(5, 1, "counted");
         OK(conn.GetCount132(&after, &time));
         EXPECT_EQ(after, before + 1);
         EXPECT_GT(time, 0u);
       }},
      {"94",
       [&] {
         std::string text;
         OK(conn.GetText94(&text));
         // rfind at position 0 tests that the text starts with "qzsettd ".
         EXPECT_EQ(text.rfind("qzsettd ", 0), 0u) << text;
       }},
      {"40, 50",
       [&] {
         const uint32_t id = Create(5, 1, "announced");
         qzsett::PropertySet change;
         // The other session also got table notifications (23) for objects created in earlier
         // cases; they are taken and dropped until the one carrying this object's id.
         for (uint32_t seen = 0; seen != id;)  // up to the create's own notification
           ASSERT_TRUE(m_tMail.Take(23, change) && change.GetUInt32("ID", seen));
         OK(objects.ObjCmd40(id));
         ASSERT_TRUE(m_tMail.Take(23, change));
         uint32_t value = 0;
         EXPECT_TRUE(change.GetUInt32("ID", value) && value == id);
         // 40 sends a fresh change notification of Action 2 for the object; 50 sends one for its
         // whole table.
         EXPECT_TRUE(change.GetUInt32("Action", value) && value == 2);
         OK(objects.TableCmd50(5));
         ASSERT_TRUE(m_tMail.Take(23, change));
         EXPECT_TRUE(change.GetUInt32("ID", value) && value == 0) << "the whole table";
         // An id no object has gives code 5.
         EXPECT_EQ(objects.ObjCmd40(id + 100000).code(), 5);
       }},
      {"52, 140",
       [&] {
         // Each session locks one object, so 52 and 140 can be told apart: 52 drops only the
         // caller's locks, 140 all of the table's.
         const uint32_t mine = Create(6, 1, "mine"), theirs = Create(6, 1, "theirs");
         OK(objects.LockObj(6, mine));
         OK(theirObjects.LockObj(6, theirs));
         bool locked = false;
         OK(objects.TableCmd52(6));
         OK(theirObjects.IsObjLocked(6, mine, &locked));
         EXPECT_FALSE(locked) << "52 released our own lock";
         OK(objects.IsObjLocked(6, theirs, &locked));
         EXPECT_TRUE(locked) << "and left theirs";
         OK(objects.TableCmd140(6));
         OK(objects.IsObjLocked(6, theirs, &locked));
         EXPECT_FALSE(locked) << "140 released every lock of the table";
       }},
      {"98, 100",
       [&] {
         // Export writes probe.xml so that CheckFiles at site 0 finds it; a name never written
         // reports 0, and an absolute path is refused with code 8 rather than reported absent.
         OK(objects.Export("probe.xml"));
         uint32_t present = 9, ret = 9;
         OK(sites.CheckFiles(0, "probe.xml", &present));
         EXPECT_EQ(present, 1u);
         OK(sites.CheckFiles(0, "absent.xml", &present));
         EXPECT_EQ(present, 0u);
         EXPECT_EQ(sites.CheckFiles(0, "/etc/passwd", &present).code(), 8);
         const uint32_t id = Create(5, 1, "exists");
         // 100 answers 1 for an existing object and 0 for an id none has.
         OK(sites.ObjCmd100(id, &ret));
         EXPECT_EQ(ret, 1u);
         OK(sites.ObjCmd100(id + 100000, &ret));
         EXPECT_EQ(ret, 0u);
       }},
      {"162, 163",
       [&] {
         qzsett::PropertySet data, forwarded, answer, reply;
         data.SetUInt32("Restart", 1);
         uint32_t uniqueId = 0, value = 0;
         // The command goes out for site 0, ID 5, Cmd 9; the other session receives it as
         // notification 162 with the UniqueID this call returned, and a reply carrying that id
         // reaches the sender as 163.
         OK(conn.SendRemoteAgentCmd(0, 5, 9, data, &uniqueId));
         ASSERT_TRUE(m_tMail.Take(162, forwarded))
             << "another session of the site acts as the agent";
         EXPECT_TRUE(forwarded.GetUInt32("UniqueID", value) && value == uniqueId);
         EXPECT_TRUE(forwarded.GetUInt32("Cmd", value) && value == 9);
         answer.SetUInt32("UniqueID", uniqueId);
         answer.SetText("Outcome", "restarted");
         OK(theirConn.SendRemoteAgentCmdReply(answer));
         ASSERT_TRUE(m_sMail.Take(163, reply)) << "the answer reaches the sender";
         std::string outcome;
         EXPECT_TRUE(reply.GetText("Outcome", outcome) && outcome == "restarted");
         // Neither awaits a reply, so the session goes on at once.
         qzsett::ServerVersion version;
         OK(conn.GetServerVersion(&version));
       }},
      {"627, 629",
       [&] {
         // Two records at site 3 and one at site 4: the list for site 3 must hold exactly a and b,
         // in that order.
         const uint32_t a = Create(16, 3, "guest a"), b = Create(16, 3, "guest b");
         Create(16, 4, "elsewhere");
         std::vector<uint32_t> ids;
         OK(guests.GetPersistentUsers(3, &ids));
         EXPECT_EQ(ids, (std::vector<uint32_t>{a, b}));
         qzsett::PropertySet user;
         ASSERT_TRUE(guests.TakePersistentUser(2, &user));
         std::string name;
         EXPECT_TRUE(user.GetText("Name", name) && name == "guest b");
         // Deleting needs the right site: b asked for under site 4 gives code 5 and stays, while a
         // under site 3 is removed.
         OK(guests.DeletePersistentUsers(3, {a}));
         EXPECT_EQ(guests.DeletePersistentUsers(4, {b}).code(), 5) << "not a record of site 4";
         OK(guests.GetPersistentUsers(3, &ids));
         EXPECT_EQ(ids, (std::vector<uint32_t>{b}));
       }},
      {"102, 104, 126, 128, 130, 631",
       [&] {
         // Table 7 at site 0 holds the agent used as site 8's backup. The steps walk site 8's
         // life: created with it (Ret 1), renamed (Ret 0), the backup traced to site 8 by 130,
         // deletion by 631 refused with 12 while in use, backup detached by 104 and attached by
         // 102, detached again, then the site deleted; afterwards 102 on site 8 gives 5.
         const uint32_t backup = Create(7, 0, "agent");
         uint32_t ret = 9;
         OK(sites.SiteCmd126(8, "Site eight", std::to_string(backup), "Backup A", &ret));
         EXPECT_EQ(ret, 1u);
         OK(sites.SiteCmd126(8, "Site 8", "", "", &ret));
         EXPECT_EQ(ret, 0u) << "renamed, not created";
         OK(sites.SiteCmd130(backup, &ret));
         EXPECT_EQ(ret, 8u);
         OK(sites.IsSiteInUse(8, &ret));
         EXPECT_EQ(ret, 1u) << "its backup agent belongs to it";
         EXPECT_EQ(sites.SiteCmd631(8).code(), 12);
         OK(sites.SiteCmd104(backup));
         OK(sites.SiteCmd130(backup, &ret));
         EXPECT_EQ(ret, 0u);
         OK(sites.IsSiteInUse(8, &ret));
         EXPECT_EQ(ret, 0u);
         OK(sites.SiteCmd102(8, backup));
         OK(sites.SiteCmd130(backup, &ret));
         EXPECT_EQ(ret, 8u);
         OK(sites.SiteCmd104(backup));
         OK(sites.SiteCmd631(8));
         EXPECT_EQ(sites.SiteCmd102(8, backup).code(), 5) << "site 8 is gone";
       }},
      {"410, 412, 504, 506, 514",
       [&] {
         // Table 15 at site 2 holds a pool, table 2 a host whose guest list names guest g-1 "Desk
         // 1", and table 16 a persistent-guest record with PoolID p-1; the checks below find each
         // through its own command.
         const uint32_t pool = Create(15, 2, "pool");
         const std::string hostData =
             "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><GuestSettings>"
             "<Guest0001><ID dt:dt=\"string\">g-1</ID><DisplayName dt:dt=\"string\">Desk "
             "1</DisplayName>"
             "</Guest0001></GuestSettings></RootXML>";
         const uint32_t host = Create(2, 2, "host", hostData);
         const uint32_t record = Create(16, 2, "record",
                                        "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
                                        "<PoolID dt:dt=\"string\">p-1</PoolID></RootXML>");
         qzsett::PropertySet request, list, entry;
         uint32_t lastError = 9, value = 0, ret = 9, state = 0, dbSucc = 9;
         OK(vdi.GetNativePoolList(2, request, &list, &lastError));
         EXPECT_EQ(lastError, 0u);
         ASSERT_TRUE(list.GetSet("Pool0001", entry));
         EXPECT_TRUE(entry.GetUInt32("ID", value) && value == pool);
         OK(vdi.GetPhysicalHostList(2, request, &list, &lastError));
         ASSERT_TRUE(list.GetSet("Host0001", entry));
         EXPECT_TRUE(entry.GetUInt32("ID", value) && value == host);
         OK(guests.IsGuestInDb({2, host, "g-1"}, &state, &ret));
         EXPECT_EQ(ret, 1u);
         // A guest id the host does not list answers 0.
         OK(guests.IsGuestInDb({2, host, "g-2"}, &state, &ret));
         EXPECT_EQ(ret, 0u);
         OK(guests.IsGuestInDb(2, record, &ret));
         EXPECT_EQ(ret, 1u);
         OK(guests.IsGuestNameInUse(2, 0, "Desk 1", &ret));
         EXPECT_EQ(ret, 1u);
         OK(guests.IsGuestNameInUse(3, 0, "Desk 1", &ret));
         EXPECT_EQ(ret, 0u) << "site 3 has no such host";
         qzsett::PropertySet info;
         OK(guests.GetAllInfo(2, record, &dbSucc, &info));
         EXPECT_EQ(dbSucc, 1u);
         std::string text;
         EXPECT_TRUE(info.GetText("PoolID", text) && text == "p-1");
         OK(guests.GetAllInfo(2, pool, &dbSucc, &info));
         EXPECT_EQ(dbSucc, 0u) << "not a persistent-guest record";
       }},
  };
  // SCOPED_TRACE puts the case's commands into any failure message, since all cases share one
  // test.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.commands);
    c.run();
  }
}

}  // namespace
