// The catalogue's algorithms beyond one exchange: paging through the logs,
// the administrator sessions, the persistent users handed out one by one,
// the agent command that awaits no reply, the guest-OS list's own error code,
// the caller's set, and the object cache that some rows feed or prune.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "client/CataloguePeer.h"
#include "client/catalogue/Catalogue.h"

using namespace qz::client;
using namespace qz::client::catalogue;
using cattest::CataloguePeer;
using cattest::CPropertySet;
using cattest::CPropertySetPtr;
using cattest::Result;

namespace {

// Builds a set with a numeric "ID" and a wide "Name" of "obj" plus the number. For example,
// Entry(10) gives ID 10 and Name "obj10". The paging tests read the IDs back through Ids.
CPropertySetPtr Entry(uint32_t id) {
  CPropertySetPtr e = CPropertySet::Create();
  e->SetUInt32("ID", id);
  e->SetWString("Name", u"obj" + qz::Utf8ToUtf16(std::to_string(id)));
  return e;
}

// A page reply whose "Entries" holds the named sets (and whatever else is added).
CPropertySetPtr Page(const std::vector<std::pair<const char *, CPropertySetPtr>> &entries) {
  // Starts from the good reply Result(0) and sets "NoOfEntries" to the number of named sets passed
  // in. A caller may overwrite it afterwards, as the first paging test does when it claims 3 while
  // listing four sets.
  CPropertySetPtr r = Result(0);
  CPropertySetPtr list = CPropertySet::Create();
  for (const auto &[name, entry] : entries) list->SetPropertySet(name, entry);
  r->SetPropertySet("Entries", list);
  r->SetUInt32("NoOfEntries", uint32_t(entries.size()));
  return r;
}

// Flattens a ChangeLog into its IDs in log order, so a whole sequence can be compared at once.
// This includes entries that kept ID 0 because their set had no "ID".
std::vector<uint32_t> Ids(const ChangeLog &log) {
  std::vector<uint32_t> ids;
  for (const ChangeLogEntry &e : log) ids.push_back(e.ID);
  return ids;
}

// Builds the "Data" set of an enumeration reply, keyed by CacheEntryName(id) for each id, with
// every object named "cached". The peer's direct fetches answer "fetched", so the Name read back
// shows whether a value came from the cache or from the service.
CPropertySetPtr Cached(std::initializer_list<uint32_t> ids) {
  CPropertySetPtr data = CPropertySet::Create();
  for (uint32_t id : ids) {
    CPropertySetPtr obj = CPropertySet::Create();
    obj->SetWString("Name", u"cached");
    data->SetPropertySet(CacheEntryName(id).c_str(), obj);
  }
  return data;
}

// Wraps a "Data" set in a good reply, in the shape the enumeration handlers below return.
CPropertySetPtr Enumeration(CPropertySetPtr data) {
  CPropertySetPtr r = Result(0);
  r->SetPropertySet("Data", data);
  return r;
}

// The direct-fetch reply; its "fetched" name is what a cache miss produces in the cache tests.
CPropertySetPtr Fetched() {
  CPropertySetPtr r = Result(0);
  r->SetWString("Name", u"fetched");
  return r;
}

class CatalogueAlgorithms : public ::testing::Test {
 protected:
  // Every fixture test starts with m_session opened against m_peer. An ASSERT failing inside SetUp
  // stops that test before its body runs.
  void SetUp() override { ASSERT_TRUE(cattest::Open(m_session, m_peer)); }

  // Counts the recorded frames that carry one command. The cache tests call m_peer.Forget() first,
  // so only sends made after that point are counted.
  size_t Sent(uint16_t command) {
    size_t n = 0;
    for (const auto &f : m_peer.Frames()) n += f.command == command;
    return n;
  }

  // Members are constructed in declaration order and destroyed in reverse, so the registry exists
  // before the peer and session and outlives both.
  cattest::PinnedRegistry m_registry;
  CataloguePeer m_peer;
  SettingsSession m_session;
};

}  // namespace

// ---- paged logs ------------------------------------------------------------------

TEST_F(CatalogueAlgorithms, APageAppendsItsEntriesAndTheLastIdFollowsTheEntryNames) {
  // Name order, not number order: "E10" sorts before "E9". Values that are
  // not sets are skipped; an entry without "ID" is kept but moves nothing.
  m_peer.On(qz::REMOTESETT_CMD_GETCHANGELOG, [](const CPropertySetPtr &) {
    // A set with no "ID". It is still appended, but only with ID 0, and it must not change lastId.
    CPropertySetPtr noId = CPropertySet::Create();
    noId->SetWString("Name", u"orphan");
    CPropertySetPtr r = Page({{"E10", Entry(10)}, {"E8", Entry(8)}, {"E9", Entry(9)}, {"Ez", noId}});
    CPropertySetPtr list;
    r->GetPropertySet("Entries", list);
    // A number among the entries rather than a set; it has to be skipped, so the log gains four
    // entries and not five.
    list->SetUInt32("Stray", 5);
    // The reply count is forced to 3 while four sets are listed. The expected count of 3 shows the
    // output comes from this field, not from how many entries were read.
    r->SetUInt32("NoOfEntries", 3);
    return r;
  });
  ObjectTableCommands objects(m_session);
  // The log already holds one entry with ID 1, which shows that a page is appended behind existing
  // entries.
  ChangeLog log(1);  // appended to, never emptied
  log[0].ID = 1;
  // The lastId of 7 goes out as "LastID". Afterwards it is 9: "E9" is the last set in name order
  // that carries an ID, because "Ez" has none.
  uint32_t lastId = 7, count = 0;
  ASSERT_TRUE(objects.GetChangeLog(lastId, 50, count, log));
  // Sets are taken in name order ("E10" < "E8" < "E9" < "Ez"), and each is appended behind the
  // pre-existing ID 1.
  EXPECT_EQ((std::vector<uint32_t>{1, 10, 8, 9, 0}), Ids(log));
  EXPECT_EQ(u"orphan", log.back().Name);
  EXPECT_EQ(9u, lastId);
  EXPECT_EQ(3u, count);
  const auto frames = m_peer.Frames();
  ASSERT_EQ(1u, frames.size());
  // The request holds exactly the incoming lastId and the requested page size of 50, nothing more.
  EXPECT_EQ((std::vector<std::string>{"LastID:u=7", "NoOfEntries:u=50"}), cattest::Lines(frames[0].set));
}

TEST_F(CatalogueAlgorithms, PagingWithTheReturnedLastIdReadsEveryEntryOnce) {
  // A service holding entries 1..5 that serves at most `NoOfEntries` after `LastID`.
  m_peer.On(qz::REMOTESETT_CMD_GETCHANGELOG, [](const CPropertySetPtr &request) {
    // The handler plays a service that stores entries 1 to 5 and pages through them by the
    // request's own fields.
    uint32_t last = 0, wanted = 0;
    request->GetUInt32("LastID", last);
    request->GetUInt32("NoOfEntries", wanted);
    CPropertySetPtr r = Result(0);
    CPropertySetPtr list = CPropertySet::Create();
    uint32_t n = 0;
    // Serves the IDs after `last`, stopping at 5 or at `wanted`. For example, last 4 and wanted 2
    // yield only ID 5, with n = 1.
    for (uint32_t id = last + 1; id <= 5 && n < wanted; ++id, ++n) {
      char name[16];
      // The names are zero-padded, so name order matches number order here, unlike the "E10"/"E9"
      // case above.
      std::snprintf(name, sizeof name, "Entry%04u", id);
      list->SetPropertySet(name, Entry(id));
    }
    r->SetPropertySet("Entries", list);
    r->SetUInt32("NoOfEntries", n);
    return r;
  });
  ObjectTableCommands objects(m_session);
  ChangeLog log;
  uint32_t lastId = 0, count = 0;
  int pages = 0;
  // The loop ends when a page reports 0 entries. The cap of 10 pages stops it if lastId ever
  // failed to advance.
  do {
    ASSERT_TRUE(objects.GetChangeLog(lastId, 2, count, log));
    ++pages;
  } while (count > 0 && pages < 10);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), Ids(log));
  EXPECT_EQ(5u, lastId);
  // Traced: lastId goes 0 → 2 → 4 → 5, and the fourth call sends LastID 5, which gets back an
  // empty page with count 0.
  EXPECT_EQ(4, pages);  // 2 + 2 + 1 + an empty page
}

TEST_F(CatalogueAlgorithms, AdministratorSessionsAreAppendedInNameOrderWithTheirTimeFromText) {
  m_peer.On(qz::REMOTESETT_CMD_GETADMINSESSIONS, [](const CPropertySetPtr &) {
    CPropertySetPtr r = Result(0);
    CPropertySetPtr list = CPropertySet::Create();
    CPropertySetPtr a = CPropertySet::Create(), b = CPropertySet::Create();
    a->SetUInt32("ID", 2);
    // 5000000000 is larger than the 4294967295 a uint32_t holds, so Time must be parsed from text
    // into a wider field.
    a->SetWString("Time", u"5000000000");  // beyond 32 bits
    a->SetWString("UserID", u"7");         // numbers may come as text
    b->SetUInt32("ID", 1);
    b->SetWString("ComputerName", u"desk");
    // The names are swapped against the IDs on purpose. Name order "S1" then "S2" puts ID 2 before
    // ID 1, behind the default entry at index 0.
    list->SetPropertySet("S2", b);
    list->SetPropertySet("S1", a);
    r->SetPropertySet("AdminEntries", list);
    return r;
  });
  ObjectTableCommands objects(m_session);
  // One default-constructed entry is already present, so the two read sessions land at indexes 1
  // and 2.
  AdminSessions sessions(1);
  ASSERT_TRUE(objects.GetAdminSessions(0, sessions));
  ASSERT_EQ(3u, sessions.size());
  EXPECT_EQ(2u, sessions[1].ID);
  EXPECT_EQ(5000000000ull, sessions[1].Time);
  EXPECT_EQ(7u, sessions[1].UserID);
  EXPECT_EQ(1u, sessions[2].ID);
  EXPECT_EQ(u"desk", sessions[2].ComputerName);
}

// ---- persistent users ---------------------------------------------------------------

TEST_F(CatalogueAlgorithms, PersistentUsersAreHandedOutOnceByIndex) {
  // Makes a handler factory. Each named set gets a "User" text equal to its name, and every reply
  // also carries an empty "PersUser0002" and the ID text "4;;17;".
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
      // "4;;17;" yields 4 and 17. The empty field between the two semicolons contributes no ID.
      r->SetWString("ID", u"4;;17;");
      return r;
    };
  };
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, users({"PersUser0001", "PersUser0003", "PersUser12345"}));
  VdiGuestCommands guests(m_session);
  // ids starts with 99, and the expected {4, 17} shows the list is replaced rather than appended
  // to.
  std::vector<uint32_t> ids{99};
  ASSERT_TRUE(guests.GetPersistentUsers(3, ids));
  EXPECT_EQ((std::vector<uint32_t>{4, 17}), ids);

  // The index is the number after "PersUser", so 12345 matches "PersUser12345" even though it is
  // wider than four digits.
  struct Case {
    uint32_t index;
    bool found;
    const char16_t *user;
  } cases[] = {
      {1, true, u"PersUser0001"},
      {1, false, nullptr},  // moved out: a second take finds nothing
      {2, false, nullptr},  // empty set
      {4, false, nullptr},  // absent
      {12345, true, u"PersUser12345"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    // The "Untouched" marker shows that a take which finds nothing leaves the caller's set as it
    // was.
    CPropertySetPtr user = CPropertySet::Create();
    user->SetUInt32("Untouched", 1);
    EXPECT_EQ(c.found, guests.TakePersistentUser(c.index, user));
    if (c.found) {
      EXPECT_EQ(c.user, user->Find("User")->Wide());
    } else {
      EXPECT_NE(nullptr, user->Find("Untouched"));
    }
  }

  // A new list replaces the old one; a list without "Data" leaves none.
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, users({"PersUser0007"}));
  // A second fetch replaces the stored list. Index 3 from the first list is gone, and 7 from the
  // new one can be taken.
  ASSERT_TRUE(guests.GetPersistentUsers(3, ids));
  CPropertySetPtr user;
  EXPECT_FALSE(guests.TakePersistentUser(3, user)) << "the earlier list is gone";
  EXPECT_TRUE(guests.TakePersistentUser(7, user));
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, users({"PersUser0008"}));
  ASSERT_TRUE(guests.GetPersistentUsers(3, ids));
  // A good reply with no "Data" clears the stored list, so user 8 from the previous fetch is no
  // longer found.
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, [](const CPropertySetPtr &) { return Result(0); });
  ASSERT_TRUE(guests.GetPersistentUsers(3, ids));
  EXPECT_FALSE(guests.TakePersistentUser(8, user));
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
  ASSERT_TRUE(guests.GetPersistentUsers(1, ids));
  // A failing Result(4) makes GetPersistentUsers return false, and the list stored by the earlier
  // good fetch stays takeable.
  m_peer.On(qz::REMOTESETT_CMD_GETPERSISTENTUSERS, [](const CPropertySetPtr &) { return Result(4); });
  EXPECT_FALSE(guests.GetPersistentUsers(1, ids));
  CPropertySetPtr user;
  EXPECT_TRUE(guests.TakePersistentUser(1, user));
}

// ---- the agent command ------------------------------------------------------------

namespace {
// What the reading thread saw; the message sets themselves stay on that thread.
struct Messages {
  // Guards `got` against the reading thread that calls Collect and the test thread that waits on
  // it.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<uint16_t, uint32_t>> got;  // command, "UniqueID"
};
// Runs on the session's reading thread and records only the command and UniqueID, so no message
// set crosses threads. uniqueId stays all-ones when the message has no "UniqueID".
void Collect(qz::CQzAsyncSocket &, uint16_t command, CPropertySetPtr &message, void *context) {
  auto *m = static_cast<Messages *>(context);
  uint32_t uniqueId = 0xFFFFFFFF;
  message->GetUInt32("UniqueID", uniqueId);
  std::lock_guard<std::mutex> lock(m->mutex);
  m->got.emplace_back(command, uniqueId);
  m->cv.notify_all();
}
}  // namespace

// Uses its own peer rather than the fixture's, because this service must answer command 162 with a
// 163 message instead of a reply.
TEST(CatalogueAgentCommand, IsSentWithoutLogonKeptPendingAndMatchedByItsReplyMessage) {
  cattest::PinnedRegistry registry;
  // The service takes agent commands and later answers each with a 163
  // message carrying its UniqueID.
  std::mutex mutex;
  std::vector<CPropertySetPtr> received;
  // The peer loop reads frames with a 30000 ms limit each. Command 162 gets a 163 message echoing
  // its UniqueID; any other command, such as the handshake, gets a plain good reply.
  qztest::TestPeer peer(
      [&](qztest::PeerConnection &c) {
        qztest::PeerFrame f;
        while (c.ReadFrame(f, 30000)) {
          CPropertySetPtr set = qztest::ParseSetPayload(f);
          if (f.command == qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD) {
            {
              std::lock_guard<std::mutex> lock(mutex);
              // Parses the payload a second time, so the test thread gets a tree of its own and
              // does not share `set`, which this thread keeps using.
              received.push_back(qztest::ParseSetPayload(f));  // the test thread's own tree
            }
            CPropertySetPtr answer = CPropertySet::Create();
            answer->SetUInt32("UniqueID", set->Find("UniqueID")->Integer());
            answer->SetWString("Out", u"done");
            qztest::PeerFrame m = qztest::MakeMessage(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, answer);
            // The message carries the request id, yet the session holds nothing pending for it on
            // the channel, as asserted below.
            m.requestId = f.requestId;
            c.WriteFrame(m);
          } else {
            c.WriteFrame(qztest::MakeReply(f, Result(0)));
          }
        }
      },
      qztest::TestPeer::Options{qztest::TestPeer::Mode::kTls, &qztest::TestPki::Shared().selfSigned});

  Messages messages;
  SettingsSession s;
  // Collect receives the 163 messages, with &messages passed back to it as the context.
  s.SetNotificationCallback(Collect, &messages);
  // The session connects but never logs on, because the agent command is meant to go out without a
  // logon.
  ASSERT_TRUE(s.ConnectToService(u"127.0.0.1:" + qz::Utf8ToUtf16(std::to_string(peer.Port()))));
  SessionCommands conn(s);
  CPropertySetPtr data = CPropertySet::Create();
  data->SetUInt32("Arg", 5);
  std::set<uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    // The 123456 seed must be overwritten. The test expects every ID below 10000 and three
    // distinct IDs from three sends.
    uint32_t uniqueId = 123456;
    // Only the first send passes a data set. The null handle of the later sends must produce no
    // "Data" key, which is checked at index 1 below.
    ASSERT_TRUE(conn.SendRemoteAgentCmd(1, 20 + i, 3, i == 0 ? data : CPropertySetPtr(), uniqueId));
    EXPECT_LT(uniqueId, 10000u);
    ids.insert(uniqueId);
  }
  EXPECT_EQ(3u, ids.size()) << "commands in a row keep apart";
  // Each send stays in PendingAgentCommands until it is taken, while the channel keeps no pending
  // request.
  EXPECT_EQ(3u, s.PendingAgentCommands().size());
  EXPECT_EQ(0u, s.Channel().PendingCount()) << "nothing waits for a reply";

  {
    std::unique_lock<std::mutex> lock(messages.mutex);
    // Waits up to 10 s for all three messages. The predicate guards against spurious wake-ups and
    // messages that arrived earlier.
    ASSERT_TRUE(messages.cv.wait_for(lock, std::chrono::seconds(10), [&] { return messages.got.size() == 3; }));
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
    // Copies the list under the lock, so the matching below runs without holding the mutex that
    // Collect needs.
    got = messages.got;
  }
  for (const auto &[command, uniqueId] : got) {
    EXPECT_EQ(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, command);
    CPropertySetPtr request;
    // Taking by UniqueID removes the pending entry, so a second take with the same ID fails.
    ASSERT_TRUE(conn.TakePendingAgentCommand(uniqueId, request));
    EXPECT_EQ(uniqueId, request->Find("UniqueID")->Integer());
    EXPECT_FALSE(conn.TakePendingAgentCommand(uniqueId, request));
  }
  EXPECT_TRUE(s.PendingAgentCommands().empty());

  // After the connection is gone the send fails and nothing is kept.
  s.Disconnect(0, false);
  uint32_t uniqueId = 77;
  EXPECT_FALSE(conn.SendRemoteAgentCmd(1, 2, 3, data, uniqueId));
  EXPECT_EQ(77u, uniqueId);
  EXPECT_TRUE(s.PendingAgentCommands().empty());
}

TEST_F(CatalogueAlgorithms, TheAgentReplySendsTheCallersSetCreatingItWhenEmpty) {
  SessionCommands conn(m_session);
  CPropertySetPtr request;
  // A null handle is filled with the set that was sent. WaitFrames is used because no reply is
  // awaited, so the call can return before the peer records the frame.
  ASSERT_TRUE(conn.SendRemoteAgentCmdReply(request));
  ASSERT_TRUE(request) << "the empty handle now holds the set that was sent";
  const auto frames = m_peer.WaitFrames(1);
  ASSERT_EQ(1u, frames.size());
  EXPECT_EQ(qz::REMOTESETT_CMD_SENDREMOTEAGENTCMD_REPLY, frames[0].command);
  EXPECT_EQ(0u, m_session.Channel().PendingCount());
}

// ---- the caller's set and the guest-OS list's own code --------------------------------

TEST_F(CatalogueAlgorithms, VdiRowsAddTheirValueToTheCallersSetInPlace) {
  VdiCommands vdi(m_session);
  CPropertySetPtr empty;
  uint32_t result = 0, lastError = 0;
  // The null handle gets a new set holding only the added "SiteID".
  ASSERT_TRUE(vdi.ControlGuest(empty, 4, result, lastError));
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::vector<std::string>{"SiteID:u=4"}, cattest::Lines(empty));

  CPropertySetPtr mine = CPropertySet::Create();
  mine->SetWString("Action", u"start");
  // The caller's own set is extended in place: "SessID" joins its existing "Action".
  ASSERT_TRUE(vdi.SessCmd402(mine, 9));
  EXPECT_EQ((std::vector<std::string>{"Action:w=start", "SessID:u=9"}), cattest::Lines(mine));
}

TEST_F(CatalogueAlgorithms, TheGuestOsListFailsOnItsOwnErrorCodeThoughTheStatusIsGood) {
  // The three cases: an "ErrCode" of 0 succeeds, 5 fails with session error 5, and a missing code
  // fails with kErrIncompleteReply, all under a good reply status.
  struct Case {
    const char *name;
    bool hasCode;
    uint32_t code;
    bool ok;
    int32_t error;
  } cases[] = {
      {"own code 0", true, 0, true, 0},
      {"own code 5", true, 5, false, 5},
      {"no own code", false, 0, false, kErrIncompleteReply},
  };
  VdiCommands vdi(m_session);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The handler is replaced in each case. It captures c by value, so it stays valid after the
    // loop iteration ends.
    m_peer.On(qz::REMOTESETT_CMD_VDIGETGUESTOSLISTINFO, [c](const CPropertySetPtr &) {
      CPropertySetPtr r = Result(0);
      if (c.hasCode) r->SetUInt32("ErrCode", c.code);
      return r;
    });
    CPropertySetPtr request;
    EXPECT_EQ(c.ok, vdi.GetGuestOsListInfo(request, 1));
    EXPECT_EQ(c.error, m_session.ErrorCode());
    if (!c.ok) {
      // Every failing case also leaves an error record carrying a "Msg".
      ASSERT_TRUE(m_session.ErrorRecord());
      EXPECT_NE(nullptr, m_session.ErrorRecord()->Find("Msg"));
    }
  }
}

TEST_F(CatalogueAlgorithms, ASiteObjectWithoutAnIdIsRefusedBeforeSending) {
  SiteObjectCommands siteObjs(m_session);
  CSettObj obj;
  // An all-ones new object ID is refused inside the call: the error is kErrInvalidArgument, a
  // "Msg" is set, and no frame is sent.
  EXPECT_FALSE(siteObjs.CreateSiteObj(1, 1, 0xFFFFFFFFu, obj));
  EXPECT_EQ(kErrInvalidArgument, m_session.ErrorCode());
  ASSERT_TRUE(m_session.ErrorRecord());
  EXPECT_NE(nullptr, m_session.ErrorRecord()->Find("Msg"));
  EXPECT_TRUE(m_peer.Frames().empty());
}

// ---- the object cache ----------------------------------------------------------------

TEST_F(CatalogueAlgorithms, SiteObjectsComeFromTheCacheOnceAndAnUpdateDropsTheirCopy) {
  // Enumerating site objects caches objects 7 and 8. Direct reads of site objects answer
  // "fetched".
  m_peer.On(qz::REMOTESETT_CMD_ENUMOBJS, [](const CPropertySetPtr &) { return Enumeration(Cached({7, 8})); });
  m_peer.On(qz::REMOTESETT_CMD_GETSITEOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  SiteObjectCommands siteObjs(m_session);
  IdList ids;
  ASSERT_TRUE(m_session.EnumObjs(kTableSiteObjects, 1, ids));
  // Clears the recorded frames so that Sent counts only the reads below.
  m_peer.Forget();

  CSettObj first, second, locked, updated;
  // The first read of 7 comes from the cache with no 146 sent. The second read of 7 goes to the
  // service, so a cached copy is served once.
  ASSERT_TRUE(siteObjs.GetSiteObj(7, 1, 0, 0, first));
  EXPECT_EQ(u"cached", first.Name);
  EXPECT_EQ(0u, Sent(qz::REMOTESETT_CMD_GETSITEOBJ));
  ASSERT_TRUE(siteObjs.GetSiteObj(7, 1, 0, 0, second));
  EXPECT_EQ(u"fetched", second.Name);
  // Lock 1 bypasses the cache even for 8, which is still cached, giving two 146 sends in total.
  ASSERT_TRUE(siteObjs.GetSiteObj(8, 1, 1, 0, locked));
  EXPECT_EQ(u"fetched", locked.Name) << "a lock always asks the service";
  EXPECT_EQ(2u, Sent(qz::REMOTESETT_CMD_GETSITEOBJ));

  // Enumerating again refills 7 and 8. The update of 7 then drops only 7's copy, while 8's copy
  // stays cached.
  ASSERT_TRUE(m_session.EnumObjs(kTableSiteObjects, 1, ids));
  ASSERT_TRUE(siteObjs.UpdateSiteObj(7, updated, 1));
  m_peer.Forget();
  ASSERT_TRUE(siteObjs.GetSiteObj(7, 1, 0, 0, updated));
  EXPECT_EQ(u"fetched", updated.Name);
  ASSERT_TRUE(siteObjs.GetSiteObj(8, 1, 0, 0, updated));
  EXPECT_EQ(u"cached", updated.Name) << "only the updated object's copy is dropped";
}

TEST_F(CatalogueAlgorithms, EnumerationsOfThisCatalogueFeedTheCacheAndUpdatesPruneIt) {
  // Each of the three enumeration kinds answers with its own cached IDs: 3 for table 12 with
  // counters, 4 and 5 for devices, 9 for published objects.
  m_peer.On(qz::REMOTESETT_CMD_ENUMOBJSWITHCOUNTERS, [](const CPropertySetPtr &) { return Enumeration(Cached({3})); });
  m_peer.On(qz::REMOTESETT_CMD_ENUMDEVICES, [](const CPropertySetPtr &) { return Enumeration(Cached({4, 5})); });
  m_peer.On(qz::REMOTESETT_CMD_ENUMPUBOBJS, [](const CPropertySetPtr &) { return Enumeration(Cached({9})); });
  m_peer.On(qz::REMOTESETT_CMD_GETOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  m_peer.On(qz::REMOTESETT_CMD_GETPUBOBJ, [](const CPropertySetPtr &) { return Fetched(); });
  ObjectTableCommands objects(m_session);
  DeviceCommands devices(m_session);
  PubObjectCommands pub(m_session);
  IdList ids;
  std::vector<uint32_t> counters;
  CSettObj obj;

  // An enumeration of table 12 with counters lets the following read of object 3 in table 12 come
  // from the cache.
  ASSERT_TRUE(objects.EnumObjsWithCounters(12, 1, 1, ids, counters));
  ASSERT_TRUE(m_session.GetObj(12, 3, 0, 0, obj));
  EXPECT_EQ(u"cached", obj.Name) << "17 feeds the cache of its table";

  ASSERT_TRUE(devices.EnumDevices(0, ids));
  ASSERT_TRUE(m_session.GetObj(kTableDevices, 4, 0, 0, obj));
  EXPECT_EQ(u"cached", obj.Name) << "136 feeds the cache of table 21";
  // Updating device 5 drops its copy, so the next read of 5 is fetched, while device 4 was already
  // served from the cache.
  ASSERT_TRUE(objects.UpdateDevice(5, u"hw", 0, obj));
  ASSERT_TRUE(m_session.GetObj(kTableDevices, 5, 0, 0, obj));
  EXPECT_EQ(u"fetched", obj.Name) << "an updated device's copy is stale";

  ASSERT_TRUE(m_session.EnumPubObjs(0, ids));
  // UpdatePubObj on 9 drops the copy of 9 that the published-object enumeration cached.
  ASSERT_TRUE(pub.UpdatePubObj(9, 0, 1, obj));
  uint32_t parent = 0, previous = 0, icon = 0;
  ASSERT_TRUE(m_session.GetPubObj(9, 0, 0, 0, obj, parent, previous, icon));
  EXPECT_EQ(u"fetched", obj.Name) << "44 drops the published object's copy";
}
