// The catalogue's algorithms beyond one exchange, through the public command
// groups: paging through the logs, the administrator sessions, the persistent
// users handed out one by one, the agent command that awaits no reply, the
// results the reply's own values decide (300, 302, 400), the outputs a
// failure leaves alone, and the object cache that some rows feed or prune.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "cppapi/CataloguePeer.h"
#include "qzsett/qzsett.hpp"

using cattest::CataloguePeer;
using cattest::CPropertySet;
using cattest::CPropertySetPtr;
using cattest::Result;
using namespace qzsett;

namespace {

// A changelog entry with ID and Name, e.g. 10 gives ID 10 and Name "obj10".
CPropertySetPtr Entry(uint32_t id) {
  CPropertySetPtr e = CPropertySet::Create();
  e->SetUInt32("ID", id);
  e->SetWString("Name", u"obj" + qz::Utf8ToUtf16(std::to_string(id)));
  return e;
}

// A page reply whose "Entries" holds the named sets (and whatever else is added).
CPropertySetPtr Page(const std::vector<std::pair<const char *, CPropertySetPtr>> &entries) {
  // Result(n) builds a reply with result code n; NoOfEntries starts as the number of sets, and
  // callers may overwrite it.
  CPropertySetPtr r = Result(0);
  CPropertySetPtr list = CPropertySet::Create();
  for (const auto &[name, entry] : entries) list->SetPropertySet(name, entry);
  r->SetPropertySet("Entries", list);
  r->SetUInt32("NoOfEntries", uint32_t(entries.size()));
  return r;
}

std::vector<uint32_t> Ids(const std::vector<ChangeLogEntry> &log) {
  std::vector<uint32_t> ids;
  for (const ChangeLogEntry &e : log) ids.push_back(e.ID);
  return ids;
}

// An enumeration reply whose "Data" holds objects named "cached" under the ids.
CPropertySetPtr Enumeration(std::initializer_list<uint32_t> ids) {
  // The objects carry no ID field, so the id the cache files each one under can only come from its
  // name, e.g. 7 gives "Obj0007"; 16 bytes hold the longest uint32 with its prefix.
  CPropertySetPtr data = CPropertySet::Create();
  for (uint32_t id : ids) {
    CPropertySetPtr obj = CPropertySet::Create();
    obj->SetWString("Name", u"cached");
    char name[16];
    std::snprintf(name, sizeof name, "Obj%04u", id);
    data->SetPropertySet(name, obj);
  }
  CPropertySetPtr r = Result(0);
  r->SetPropertySet("Data", data);
  return r;
}

// A Name different from the enumerated "cached" objects shows whether a read was answered from the
// cache or by the service.
CPropertySetPtr Fetched() {
  CPropertySetPtr r = Result(0);
  r->SetWString("Name", u"fetched");
  return r;
}

// Members are built in declaration order and destroyed in reverse, so the registry outlives both
// the peer and the session.
class CatalogueAlgorithms : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cattest::Open(m_session, m_peer)); }

  size_t Sent(uint16_t command) {
    size_t n = 0;
    // Each frame with the command adds one, since the comparison converts to 0 or 1.
    for (const auto &f : m_peer.Frames()) n += f.command == command;
    return n;
  }

  cattest::PinnedRegistry m_registry;
  CataloguePeer m_peer;
  Session m_session;
};

}  // namespace

// ---- paged logs ------------------------------------------------------------------

TEST_F(CatalogueAlgorithms, APageReplacesTheEntriesAndTheLastIdFollowsTheEntryNames) {
  // Name order, not number order: "E10" sorts before "E9". Values that are
  // not sets are skipped; an entry without "ID" is kept but moves nothing.
  m_peer.On(qz::REMOTESETT_CMD_GETCHANGELOG, [](const CPropertySetPtr &) {
    CPropertySetPtr noId = CPropertySet::Create();
    noId->SetWString("Name", u"orphan");
    CPropertySetPtr r =
        Page({{"E10", Entry(10)}, {"E8", Entry(8)}, {"E9", Entry(9)}, {"Ez", noId}});
    CPropertySetPtr list;
    r->GetPropertySet("Entries", list);
    // A value that is not a set, added after Page built the list, must be skipped by the reader.
    list->SetUInt32("Stray", 5);
    // Four sets are sent but the count says 3, so the page's NoOfEntries is expected to come from
    // this field, not from counting the entries.
    r->SetUInt32("NoOfEntries", 3);
    return r;
  });
  ObjectCommands objects(m_session);
  ChangeLogPage page;
  // A stale entry with ID 1 shows the call replaces the vector; had it appended, the IDs would
  // begin with 1.
  page.Entries.resize(1);  // replaced, never appended to
  page.Entries[0].ID = 1;
  ASSERT_TRUE(objects.GetChangeLog(7, 50, &page));
  EXPECT_EQ((std::vector<uint32_t>{10, 8, 9, 0}), Ids(page.Entries));
  EXPECT_EQ("orphan", page.Entries.back().Name);
  // In name order E10, E8, E9, Ez, the last entry that has an ID is E9, so LastID is 9; the
  // ID-less Ez leaves it there.
  EXPECT_EQ(9u, page.LastID);
  EXPECT_EQ(3u, page.NoOfEntries);
  const auto frames = m_peer.Frames();
  ASSERT_EQ(1u, frames.size());
  // The request carries the arguments unchanged, as unsigned fields in this order.
  EXPECT_EQ((std::vector<std::string>{"LastID:u=7", "NoOfEntries:u=50"}),
            cattest::Lines(frames[0].set));
}

TEST_F(CatalogueAlgorithms, PagingAfterTheReturnedLastIdReadsEveryEntryOnce) {
  // A service holding entries 1..5 that serves at most `NoOfEntries` after `LastID`.
  m_peer.On(qz::REMOTESETT_CMD_GETCHANGELOG, [](const CPropertySetPtr &request) {
    uint32_t last = 0, wanted = 0;
    request->GetUInt32("LastID", last);
    request->GetUInt32("NoOfEntries", wanted);
    CPropertySetPtr r = Result(0);
    CPropertySetPtr list = CPropertySet::Create();
    uint32_t n = 0;
    // Serves ids after LastID, up to 5 and at most `wanted` of them, e.g. after 2 with wanted 2 it
    // sends 3 and 4.
    for (uint32_t id = last + 1; id <= 5 && n < wanted; ++id, ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "Entry%04u", id);
      list->SetPropertySet(name, Entry(id));
    }
    r->SetPropertySet("Entries", list);
    r->SetUInt32("NoOfEntries", n);
    return r;
  });
  ObjectCommands objects(m_session);
  std::vector<ChangeLogEntry> log;
  ChangeLogPage page;
  int pages = 0;
  // Starting after the default LastID: pages give 1-2 (LastID 2), 3-4 (4), 5 (5), then an empty
  // page with NoOfEntries 0 ends the loop; the cap of 10 pages stops a loop that never drains.
  do {
    ASSERT_TRUE(objects.GetChangeLog(page.LastID, 2, &page));
    log.insert(log.end(), page.Entries.begin(), page.Entries.end());
    ++pages;
  } while (page.NoOfEntries > 0 && pages < 10);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), Ids(log));
  EXPECT_EQ(5u, page.LastID) << "an empty page keeps the id it was asked after";
  EXPECT_EQ(4, pages);  // 2 + 2 + 1 + an empty page
}

TEST_F(CatalogueAlgorithms, AdministratorSessionsComeInNameOrderWithTheirTimeFromText) {
  m_peer.On(qz::REMOTESETT_CMD_GETADMINSESSIONS, [](const CPropertySetPtr &) {
    CPropertySetPtr r = Result(0);
    CPropertySetPtr list = CPropertySet::Create();
    CPropertySetPtr a = CPropertySet::Create(), b = CPropertySet::Create();
    a->SetUInt32("ID", 2);
    // 5000000000 exceeds 32 bits, so Time must be parsed from the text into a 64-bit field.
    a->SetWString("Time", u"5000000000");  // beyond 32 bits
    a->SetWString("UserID", u"7");         // numbers may come as text
    b->SetUInt32("ID", 1);
    b->SetWString("ComputerName", u"desk");
    list->SetPropertySet("S2", b);
    // a (ID 2) is stored under "S1" and b (ID 1) under "S2", so name order puts a first even
    // though it was added second.
    list->SetPropertySet("S1", a);
    r->SetPropertySet("AdminEntries", list);
    return r;
  });
  ObjectCommands objects(m_session);
  // The vector starts with one default entry so a call that appended would leave three, not two.
  std::vector<AdminSessionEntry> sessions(1);
  ASSERT_TRUE(objects.GetAdminSessions(0, &sessions));
  ASSERT_EQ(2u, sessions.size()) << "the list is replaced";
  EXPECT_EQ(2u, sessions[0].ID);
  EXPECT_EQ(5000000000ull, sessions[0].Time);
  EXPECT_EQ(7u, sessions[0].UserID);
  EXPECT_EQ(1u, sessions[1].ID);
  EXPECT_EQ("desk", sessions[1].ComputerName);
}

// ---- persistent users ---------------------------------------------------------------

TEST_F(CatalogueAlgorithms, PersistentUsersAreHandedOutOnceByIndex) {
  // Builds a handler that returns a user set stored under each given name, plus an empty set under
  // "PersUser0002"; "ID" is a semicolon list whose empty items are expected to be skipped, so
  // "4;;17;" gives 4 and 17.
  auto users = [](std::vector<std::string> names) {
    return [names](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      CPropertySetPtr data = CPropertySet::Create();
      for (const std::string &name : names) {
        CPropertySetPtr user = CPropertySet::Create();
        user->SetWString("User", qz::Utf8ToUtf16(name));
        data->SetPropertySet(name.c_str(), user);
      }
      data->SetPropertySet("PersUser0002", CPropertySet::Create());  // empty: never handed out
      r->SetPropertySet("Data", data);
      r->SetWString("ID", u"4;;17;");
      return r;
    };
  };
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS,
            users({"PersUser0001", "PersUser0003", "PersUser12345"}));
  VdiGuestCommands guests(m_session);
  // The stale 99 must be gone after the call.
  std::vector<uint32_t> ids{99};
  ASSERT_TRUE(guests.GetPersistentUsers(3, &ids));
  EXPECT_EQ((std::vector<uint32_t>{4, 17}), ids);

  struct Case {
    uint32_t index;
    bool found;
    const char *user;
  } cases[] = {
      {1, true, "PersUser0001"},
      {1, false, nullptr},  // moved out: a second take finds nothing
      {2, false, nullptr},  // empty set
      {4, false, nullptr},  // absent
      {12345, true, "PersUser12345"},
  };
  // The index matches the number after "PersUser": 1 finds "PersUser0001", and 12345 finds the
  // five-digit name as well.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    // A failed take must leave its output as it was, so the marker field "Untouched" has to
    // survive each miss.
    PropertySet user;
    user.SetUInt32("Untouched", 1);
    EXPECT_EQ(c.found, guests.TakePersistentUser(c.index, &user));
    std::string name;
    if (c.found) {
      EXPECT_TRUE(user.GetText("User", name));
      EXPECT_EQ(c.user, name);
    } else {
      EXPECT_EQ(PropertySet::Type::UInt32, user.TypeOf("Untouched"));
    }
  }

  // A new list replaces the old one; a list without "Data" leaves none.
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, users({"PersUser0007"}));
  ASSERT_TRUE(guests.GetPersistentUsers(3, &ids));
  PropertySet user;
  // Index 3 was in the first list, so this miss shows the new reply dropped it.
  EXPECT_FALSE(guests.TakePersistentUser(3, &user)) << "the earlier list is gone";
  EXPECT_TRUE(guests.TakePersistentUser(7, &user));
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, users({"PersUser0008"}));
  // A null ids pointer is allowed; the list for index 8 is still stored and only dropped by the
  // next reply, which has no "Data".
  ASSERT_TRUE(guests.GetPersistentUsers(3, nullptr));
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS,
            [](const CPropertySetPtr &) { return Result(0); });
  ASSERT_TRUE(guests.GetPersistentUsers(3, &ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(guests.TakePersistentUser(8, &user));
}

TEST_F(CatalogueAlgorithms, AFailedPersistentUserListKeepsTheUsersItHad) {
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, [](const CPropertySetPtr &) {
    CPropertySetPtr r = Result(0);
    CPropertySetPtr data = CPropertySet::Create();
    CPropertySetPtr user = CPropertySet::Create();
    user->SetUInt32("X", 1);
    data->SetPropertySet("PersUser0001", user);
    r->SetPropertySet("Data", data);
    return r;
  });
  VdiGuestCommands guests(m_session);
  std::vector<uint32_t> ids;
  ASSERT_TRUE(guests.GetPersistentUsers(1, &ids));
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS,
            [](const CPropertySetPtr &) { return Result(4); });
  // The failing reply's code comes back, and user 1 from the earlier list must still be takeable
  // afterwards.
  EXPECT_EQ(4, guests.GetPersistentUsers(1, &ids).code());
  PropertySet user;
  EXPECT_TRUE(guests.TakePersistentUser(1, &user));
}

// ---- the agent command ------------------------------------------------------------

TEST(CatalogueAgentCommand, IsKeptPendingWithoutAReplyAndMatchedByItsReplyMessage) {
  cattest::PinnedRegistry registry;
  // The service takes agent commands and later answers each with a 163
  // message carrying its UniqueID.
  std::mutex mutex;
  std::vector<CPropertySetPtr> received;
  // The peer thread answers each agent command with a separate message rather than a reply,
  // copying the request's UniqueID and requestId; every other frame, the login included, gets a
  // plain reply with result code 0.
  qztest::TestPeer peer(
      [&](qztest::PeerConnection &c) {
        qztest::PeerFrame f;
        while (c.ReadFrame(f, 30000)) {
          CPropertySetPtr set = qztest::ParseSetPayload(f);
          if (f.command == qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD) {
            {
              std::lock_guard<std::mutex> lock(mutex);
              received.push_back(qztest::ParseSetPayload(f));  // the test thread's own tree
            }
            CPropertySetPtr answer = CPropertySet::Create();
            // The handler reads UniqueID without a null check, so each agent command is expected
            // to carry it.
            answer->SetUInt32("UniqueID", set->Find("UniqueID")->Integer());
            answer->SetWString("Out", u"done");
            qztest::PeerFrame m =
                qztest::MakeMessage(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, answer);
            m.requestId = f.requestId;
            c.WriteFrame(m);
          } else {
            c.WriteFrame(qztest::MakeReply(f, Result(0)));
          }
        }
      },
      qztest::TestPeer::Options{qztest::TestPeer::Mode::kTls,
                                &qztest::TestPki::Shared().selfSigned});

  // The notification handler runs on another thread, so its records are guarded by a mutex, and
  // the condition variable lets the test wait for them.
  struct Messages {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<uint16_t, uint32_t>> got;  // command, "UniqueID"
  } messages;
  Session s;
  s.SetNotificationHandler([&](uint16_t command, PropertySet message) {
    // The all-ones default stays when a message lacks UniqueID, and the erase check below then
    // fails for it.
    uint32_t uniqueId = 0xFFFFFFFF;
    message.GetUInt32("UniqueID", uniqueId);
    std::lock_guard<std::mutex> lock(messages.mutex);
    messages.got.emplace_back(command, uniqueId);
    messages.cv.notify_all();
  });
  ASSERT_TRUE(s.Connect("127.0.0.1:" + std::to_string(peer.Port()), "admin", "secret"));
  ConnectionCommands conn(s);
  PropertySet data;
  data.SetUInt32("Arg", 5);
  std::set<uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    // 123456 lies outside the expected range, so a call that left the output alone would fail
    // EXPECT_LT.
    uint32_t uniqueId = 123456;
    // Only the first command sends data; the next two pass an empty set, which must omit "Data".
    ASSERT_TRUE(conn.SendRemoteAgentCmd(1, 20 + i, 3, i == 0 ? data : PropertySet(), &uniqueId));
    EXPECT_LT(uniqueId, 10000u);
    ids.insert(uniqueId);
  }
  EXPECT_EQ(3u, ids.size()) << "commands in a row keep apart";

  {
    std::unique_lock<std::mutex> lock(messages.mutex);
    // Waits up to ten seconds for all three messages before checking anything.
    ASSERT_TRUE(messages.cv.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return messages.got.size() == 3; }));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(3u, received.size());
    EXPECT_NE(nullptr, received[0]->Find("Data"));
    EXPECT_EQ(nullptr, received[1]->Find("Data")) << "an empty set sends no \"Data\"";
  }
  // The driving thread matches each reply message to its pending request.
  std::vector<std::pair<uint16_t, uint32_t>> got;
  {
    std::lock_guard<std::mutex> lock(messages.mutex);
    got = messages.got;
  }
  for (const auto &[command, uniqueId] : got) {
    EXPECT_EQ(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, command);
    // Erasing each id exactly once proves the three messages match three distinct commands of
    // ours.
    EXPECT_EQ(1u, ids.erase(uniqueId)) << "a reply to one of ours";
    PropertySet request;
    // The pending request is handed out with its UniqueID, and a second take of the same id must
    // fail.
    ASSERT_TRUE(conn.TakePendingAgentCommand(uniqueId, &request));
    uint32_t kept = 0;
    EXPECT_TRUE(request.GetUInt32("UniqueID", kept));
    EXPECT_EQ(uniqueId, kept);
    EXPECT_FALSE(conn.TakePendingAgentCommand(uniqueId, &request)) << "taken once";
  }

  // After the connection is gone the send fails and nothing is kept.
  ASSERT_TRUE(s.Disconnect());
  uint32_t uniqueId = 77;
  EXPECT_FALSE(conn.SendRemoteAgentCmd(1, 2, 3, data, &uniqueId));
  // A failed send leaves the output at 77.
  EXPECT_EQ(77u, uniqueId);
  // Ids came from below 10000, so scanning that range shows no command stays pending after the
  // failed send.
  for (uint32_t id = 0; id < 10000; ++id)
    ASSERT_FALSE(conn.TakePendingAgentCommand(id, nullptr)) << id;
}

// ---- results the reply's own values decide --------------------------------------------

TEST_F(CatalogueAlgorithms, UserPropertiesSucceedOnlyWhenTheirRetSaysSo) {
  // Ret decides the outcome even though every reply carries result code 0: nonzero succeeds, 0 is
  // declined, and a missing Ret is an incomplete reply.
  struct Case {
    const char *name;
    bool hasRet;
    uint32_t ret;
    int32_t code;  // of both 300 and 302
  } cases[] = {
      {"Ret 1", true, 1, 0},
      {"Ret 7", true, 7, 0},
      {"Ret 0", true, 0, kErrDeclined},
      {"no Ret", false, 0, kErrIncompleteReply},
  };
  ConnectionCommands conn(m_session);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = [c](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      if (c.hasRet) r->SetUInt32("Ret", c.ret);
      r->SetWString("Data", u"value");
      return r;
    };
    m_peer.On(qz::REMOTESETT_CMD_GETUSERPROP, reply);
    m_peer.On(qz::REMOTESETT_CMD_SETUSERPROP, reply);
    std::string data = "untouched";
    const Status got = conn.GetUserProp("ann", 3, &data);
    EXPECT_EQ(c.code, got.code()) << got.message();
    // Data is written only on success; on failure the value already present must remain.
    EXPECT_EQ(c.code == 0 ? "value" : "untouched", data) << "outputs only on success";
    const Status set = conn.SetUserProp("ann", 3, "v");
    EXPECT_EQ(c.code, set.code()) << set.message();
    if (c.code != 0) {
      // On failure the error XML must mention Ret, the field that decided it.
      EXPECT_NE(std::string::npos, set.errorXml().find("Ret")) << set.errorXml();
    }
  }
}

// The reply's own ErrCode overrides a good result code: 5 becomes status 5, and a missing ErrCode
// is an incomplete reply.
TEST_F(CatalogueAlgorithms, TheGuestOsListFailsOnItsOwnErrorCodeThoughTheStatusIsGood) {
  struct Case {
    const char *name;
    bool hasCode;
    uint32_t code;
    int32_t error;
  } cases[] = {
      {"own code 0", true, 0, 0},
      {"own code 5", true, 5, 5},
      {"no own code", false, 0, kErrIncompleteReply},
  };
  VdiCommands vdi(m_session);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_peer.On(qz::REMOTESETT_CMD_VDIGETGUESTOSLISTINFO, [c](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      if (c.hasCode) r->SetUInt32("ErrCode", c.code);
      return r;
    });
    const Status status = vdi.GetGuestOsListInfo(1, PropertySet());
    EXPECT_EQ(c.error, status.code());
    if (!status) {
      EXPECT_FALSE(status.message().empty());
    }
  }
}

TEST_F(CatalogueAlgorithms, LocksHeldBySomeoneElseAreAnAnswerNotAFailure) {
  ObjectCommands objects(m_session);
  SiteObjectCommands siteObjs(m_session);
  for (uint16_t command : {qz::REMOTESETT_CMD_ISOBJLOCKED, qz::REMOTESETT_CMD_ISSITEOBJLOCKED})
    m_peer.On(command, [](const CPropertySetPtr &) { return Result(6); });
  bool locked = false;
  EXPECT_TRUE(objects.IsObjLocked(5, 9, &locked));
  EXPECT_TRUE(locked);
  locked = false;
  EXPECT_TRUE(siteObjs.IsSiteObjLocked(1, 9, &locked));
  EXPECT_TRUE(locked);
  // Another code is a failure, and leaves the output alone.
  for (uint16_t command : {qz::REMOTESETT_CMD_ISOBJLOCKED, qz::REMOTESETT_CMD_ISSITEOBJLOCKED})
    m_peer.On(command, [](const CPropertySetPtr &) { return Result(5); });
  // With code 5 the calls fail, and locked keeps the true left by the earlier calls.
  EXPECT_EQ(5, objects.IsObjLocked(5, 9, &locked).code());
  EXPECT_EQ(5, siteObjs.IsSiteObjLocked(1, 9, &locked).code());
  EXPECT_TRUE(locked);
}

TEST_F(CatalogueAlgorithms, RequestsAreRefusedBeforeSendingWhenTheirArgumentsCannotTravel) {
  SiteObjectCommands siteObjs(m_session);
  IconAdminDeviceCommands icons(m_session);
  Audit audit{1, 2, "a", "b"};
  uint32_t id = 7;
  // An empty object and empty icon data must be refused locally; audit, id and the peer's frame
  // log must all stay untouched.
  const Status noId = siteObjs.CreateSiteObj(SettObject(), CreateOptions(), &audit);
  const Status noIcon = icons.CreateIcon({}, &id);
  for (const Status &status : {noId, noIcon}) {
    EXPECT_EQ(kErrInvalidArgument, status.code());
    EXPECT_FALSE(status.message().empty());
  }
  EXPECT_EQ("a", audit.AdminCreate);
  EXPECT_EQ(7u, id);
  EXPECT_TRUE(m_peer.Frames().empty());
}

// ---- the object cache ----------------------------------------------------------------

TEST_F(CatalogueAlgorithms, SiteObjectsComeFromTheCacheOnceAndAnUpdateDropsTheirCopy) {
  m_peer.On(qz::REMOTESETT_CMD_ENUMOBJS, [](const CPropertySetPtr &) {
    return Enumeration({7, 8});
  });
  m_peer.On(qz::REMOTESETT_CMD_GETSITEOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  ObjectCommands objects(m_session);
  SiteObjectCommands siteObjs(m_session);
  // Enumerating site objects fills the cache with ids 7 and 8.
  ASSERT_TRUE(objects.EnumObjs(kTableSiteObjects, 1, nullptr));
  m_peer.Forget();

  SettObject first, second, locked, updated;
  // The first read of 7 comes from the cache without a request, the second asks the service, so
  // each cached copy is handed out once.
  ASSERT_TRUE(siteObjs.GetSiteObj(1, 7, {}, &first));
  EXPECT_EQ("cached", first.Name);
  EXPECT_EQ(0u, Sent(qz::REMOTESETT_CMD_GETSITEOBJ));
  ASSERT_TRUE(siteObjs.GetSiteObj(1, 7, {}, &second));
  EXPECT_EQ("fetched", second.Name);
  // A lock always asks the service even though 8 is cached, which makes two requests in all.
  ASSERT_TRUE(siteObjs.GetSiteObj(1, 8, GetOptions().Lock(), &locked));
  EXPECT_EQ("fetched", locked.Name) << "a lock always asks the service";
  EXPECT_EQ(2u, Sent(qz::REMOTESETT_CMD_GETSITEOBJ));

  // Re-enumerating refills the copies of 7 and 8; updating 7 must drop only 7's copy, so 8 is
  // still served from the cache.
  ASSERT_TRUE(objects.EnumObjs(kTableSiteObjects, 1, nullptr));
  ASSERT_TRUE(siteObjs.UpdateSiteObj(7, updated, {}, nullptr));
  m_peer.Forget();
  ASSERT_TRUE(siteObjs.GetSiteObj(1, 7, {}, &updated));
  EXPECT_EQ("fetched", updated.Name);
  ASSERT_TRUE(siteObjs.GetSiteObj(1, 8, {}, &updated));
  EXPECT_EQ("cached", updated.Name) << "only the updated object's copy is dropped";
}

TEST_F(CatalogueAlgorithms, EnumerationsOfThisCatalogueFeedTheCacheAndUpdatesPruneIt) {
  m_peer.On(qz::REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS,
            [](const CPropertySetPtr &) { return Enumeration({3}); });
  m_peer.On(qz::REMOTESETT_CMD_ENUMDEVICES, [](const CPropertySetPtr &) {
    return Enumeration({4, 5});
  });
  m_peer.On(qz::REMOTESETT_CMD_ENUMPUBOBJS,
            [](const CPropertySetPtr &) { return Enumeration({9}); });
  m_peer.On(qz::REMOTESETT_CMD_GETOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  m_peer.On(qz::REMOTESETT_CMD_GETPUBOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  ObjectCommands objects(m_session);
  IconAdminDeviceCommands devices(m_session);
  PubObjectCommands pub(m_session);
  SettObject obj;

  // Enumerating table 12 with counters files id 3 under that table, so the next GetObj(12, 3) is
  // served from the cache.
  ASSERT_TRUE(objects.EnumObjsWithCounters(12, 1, true, nullptr, nullptr));
  ASSERT_TRUE(objects.GetObj(12, 3, {}, &obj));
  EXPECT_EQ("cached", obj.Name) << "17 feeds the cache of its table";

  ASSERT_TRUE(devices.EnumDevices(false, nullptr));
  ASSERT_TRUE(objects.GetObj(kTableDevices, 4, {}, &obj));
  EXPECT_EQ("cached", obj.Name) << "136 feeds the cache of table 21";
  // Updating device 5 drops its copy, so the read goes to the service.
  ASSERT_TRUE(objects.UpdateDevice(5, "hw", 0, obj, nullptr));
  ASSERT_TRUE(objects.GetObj(kTableDevices, 5, {}, &obj));
  EXPECT_EQ("fetched", obj.Name) << "an updated device's copy is stale";

  ASSERT_TRUE(pub.EnumPubObjs(0, nullptr));
  // The published object 9 was cached by the enumeration; its update drops that copy, so the read
  // is answered by the service.
  ASSERT_TRUE(pub.UpdatePubObj(9, PubObject(), {}, nullptr));
  PubObject published;
  ASSERT_TRUE(pub.GetPubObj(9, {}, &published));
  EXPECT_EQ("fetched", published.Name) << "44 drops the published object's copy";
}
