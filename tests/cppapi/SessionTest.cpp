// The C++ interface against an in-process qzsettd: what that service serves
// today (logon, objects, published objects, batches, notifications, the
// server version) works, and a command it does not serve fails cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "common/ServiceFixture.h"
#include "qzsett.h"
#include "qzsett/qzsett.hpp"

namespace {

// Every object and batch call in this file uses this one table.
constexpr uint32_t kTable = 5;

// The in-process service starts with two accounts, admin/secret and other/pw2, so two sessions can
// act as different users.
class CppFarm : public qztest::ServiceFixture {
 protected:
  CppFarm() : ServiceFixture({{"admin", "secret"}, {"other", "pw2"}}) {}

  // If the base SetUp fails fatally, it returns early so that trust and library initialisation
  // never run against a service that did not start.
  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    TrustService();
    ASSERT_TRUE(qzsett::Initialize());
  }
};

}  // namespace

TEST_F(CppFarm, ConnectReportsWhyItFailed) {
  qzsett::Session wrong;
  // A Status converts to false on failure and still carries a nonzero code and a non-empty
  // message.
  const qzsett::Status bad = wrong.Connect(Server(), "admin", "nope");
  EXPECT_FALSE(bad);
  EXPECT_NE(0, bad.code());
  EXPECT_FALSE(bad.message().empty());
  EXPECT_FALSE(wrong.IsLoggedOn());
  // The session that failed is reused with the right password and gets kErrInvalidArgument, so a
  // Session takes only one Connect attempt, even after a failed one.
  EXPECT_EQ(qzsett::kErrInvalidArgument, wrong.Connect(Server(), "admin", "secret").code())
      << "a session connects once";

  qzsett::Session nowhere;
  const qzsett::Status unreachable = nowhere.Connect("127.0.0.1:1", "admin", "secret");
  EXPECT_EQ(QZSETT_ERR_CONNECT_REFUSED, unreachable.code());
  EXPECT_NE(std::string::npos, unreachable.message().find("127.0.0.1:1"));
  EXPECT_NE(std::string::npos, unreachable.message().find("refused")) << unreachable.message();

  qzsett::Session good;
  ASSERT_TRUE(good.Connect(Server(), "admin", "secret"));
  EXPECT_TRUE(good.IsLoggedOn());
  EXPECT_NE(0u, good.UserId());
  EXPECT_NE(0u, good.SessionId());
  std::string user;
  // LogonData is a PropertySet, and its "User" entry holds the account that logged on.
  EXPECT_TRUE(good.LogonData().GetText("User", user));
  EXPECT_EQ("admin", user);
}

TEST_F(CppFarm, ObjectsRoundTripAndLocksShowAcrossSessions) {
  qzsett::Session s, other;
  ASSERT_TRUE(s.Connect(Server(), "admin", "secret"));
  ASSERT_TRUE(other.Connect(Server(), "other", "pw2"));
  // There is one command object per session, so a lock taken through one can be checked from the
  // other.
  qzsett::ObjectCommands objects(s), theirs(other);

  qzsett::SettObject obj;
  obj.Name = "Terminal server ä";
  obj.Data = "<RootXML/>";
  obj.SiteID = 1;
  uint32_t id = qzsett::kNoId;
  ASSERT_TRUE(objects.CreateObj(kTable, obj, {}, &id, nullptr));
  EXPECT_NE(qzsett::kNoId, id);

  qzsett::IdList ids;
  ASSERT_TRUE(objects.EnumObjs(kTable, 1, &ids));
  EXPECT_EQ(1u, std::count(ids.begin(), ids.end(), id));
  qzsett::SettObject read;
  // WithAudit asks for the audit fields, so AdminCreate is filled with the creating account.
  ASSERT_TRUE(objects.GetObj(kTable, id, qzsett::GetOptions().WithAudit(), &read));
  EXPECT_EQ("Terminal server ä", read.Name);
  EXPECT_EQ("admin", read.AdminCreate);

  ASSERT_TRUE(objects.LockObj(kTable, id));
  bool locked = true;
  ASSERT_TRUE(objects.IsObjLocked(kTable, id, &locked));
  // IsObjLocked reports false to the session that holds the lock and true to the other session.
  EXPECT_FALSE(locked) << "our own lock";
  ASSERT_TRUE(theirs.IsObjLocked(kTable, id, &locked));
  EXPECT_TRUE(locked);
  // The refused lock comes back with the kErrLocked code and an error record in RootXML form.
  const qzsett::Status refused = theirs.LockObj(kTable, id);
  EXPECT_EQ(qzsett::kErrLocked, refused.code());
  EXPECT_NE(std::string::npos, refused.errorXml().find("RootXML"));

  read.Name = "renamed";
  qzsett::Audit audit;
  // The Audit output of UpdateObj returns the account that made the change.
  ASSERT_TRUE(objects.UpdateObj(kTable, id, read, {}, &audit));
  EXPECT_EQ("admin", audit.AdminLastMod);
  ASSERT_TRUE(objects.GetObj(kTable, id, qzsett::GetOptions().Lock(), &read));
  EXPECT_EQ("renamed", read.Name);
  ASSERT_TRUE(objects.DeleteObj(kTable, id));
  // After the delete, a read of the same id fails.
  EXPECT_FALSE(objects.GetObj(kTable, id, qzsett::GetOptions().Lock(), &read));
}

TEST_F(CppFarm, PublishedObjectsAndBatchesWork) {
  qzsett::Session s;
  ASSERT_TRUE(s.Connect(Server(), "admin", "secret"));
  qzsett::PubObjectCommands pub(s);
  qzsett::PubObject app;
  app.Name = "Editor";
  app.Data = "<RootXML/>";
  uint32_t id = qzsett::kNoId;
  ASSERT_TRUE(pub.CreatePubObj(1, app, {}, &id, nullptr));
  qzsett::IdList children;
  ASSERT_TRUE(pub.EnumPubObjs(0, &children));
  EXPECT_EQ(1u, std::count(children.begin(), children.end(), id));
  app.Name = "Editor 2";
  ASSERT_TRUE(pub.UpdatePubObj(id, app, {}, nullptr));  // command 44 of the catalogue
  qzsett::PubObject read;
  // ParentID is set to 9 beforehand so the expected 0 proves that GetPubObj overwrote it.
  read.ParentID = 9;
  ASSERT_TRUE(pub.GetPubObj(id, {}, &read));
  EXPECT_EQ("Editor 2", read.Name);
  EXPECT_EQ(0u, read.ParentID);

  qzsett::ObjectCommands objects(s);
  qzsett::Batch batch;
  // Jobs are added to the Batch without a session and are sent together by CommitUpdate; the read
  // of "Sessions" below must give the 12 written here.
  batch.AddInt(qzsett::BatchTarget(kTable, "Sessions"), 12, 0);
  batch.AddText(qzsett::BatchTarget(kTable, "Banner"), "hello", "");
  EXPECT_EQ(2u, batch.JobCount());
  ASSERT_TRUE(objects.CommitUpdate(batch));
  uint32_t value = 0;
  ASSERT_TRUE(objects.GetGenValue(kTable, "Sessions", &value));
  EXPECT_EQ(12u, value);
}

TEST_F(CppFarm, CatalogueCommandsTheServiceDoesNotServeFailCleanly) {
  qzsett::Session s;
  ASSERT_TRUE(s.Connect(Server(), "admin", "secret"));
  qzsett::ConnectionCommands conn(s);
  qzsett::ServerVersion version;
  ASSERT_TRUE(conn.GetServerVersion(&version));
  EXPECT_NE(0u, version.Maj);

  qzsett::PropertySet request;
  uint32_t result = 7, lastError = 7;
  // ControlGuest is a catalogue command the service does not serve. It must fail with a message
  // containing "422", leave result at its preset 7, and not break the session.
  const qzsett::Status st = qzsett::VdiCommands(s).ControlGuest(1, request, &result, &lastError);
  EXPECT_FALSE(st);
  EXPECT_NE(0, st.code());
  EXPECT_NE(std::string::npos, st.message().find("422")) << st.message();
  EXPECT_EQ(7u, result);
  // The session goes on.
  ASSERT_TRUE(conn.GetServerVersion(&version));

  // Without a logon nothing is sent, and the status says so.
  s.Disconnect();
  // ids is preset to {1}, so the check below proves that a call refused for lack of a logon leaves
  // its output untouched.
  qzsett::IdList ids{1};
  const qzsett::Status gone = qzsett::ObjectCommands(s).EnumObjs(kTable, 0, &ids);
  EXPECT_EQ(qzsett::kErrNotLoggedOn, gone.code());
  EXPECT_EQ((qzsett::IdList{1}), ids);
}

TEST_F(CppFarm, ALostServiceIsNamedAsLost) {
  qzsett::Session s;
  ASSERT_TRUE(s.Connect(Server(), "admin", "secret"));
  // The service is stopped under a logged-on session, so the next request must report
  // kErrConnectionLost rather than a generic failure.
  m_server.Stop();
  qzsett::ServerVersion version;
  const qzsett::Status st = qzsett::ConnectionCommands(s).GetServerVersion(&version);
  EXPECT_EQ(qzsett::kErrConnectionLost, st.code());
  EXPECT_FALSE(st.message().empty());
}

TEST_F(CppFarm, ObjectChangesReachTheHandlerOnItsOwnCopy) {
  // Seen is shared between the handler, which runs off the test thread, and the test body, and its
  // mutex guards the vector.
  struct Seen {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<uint16_t, qzsett::PropertySet>> messages;
  } seen;
  qzsett::Session watcher, editor;
  // The handler is installed before Connect and receives each message by value.
  watcher.SetNotificationHandler([&](uint16_t command, qzsett::PropertySet message) {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.messages.emplace_back(command, std::move(message));
    seen.cv.notify_all();
  });
  ASSERT_TRUE(watcher.Connect(Server(), "admin", "secret"));
  ASSERT_TRUE(editor.Connect(Server(), "other", "pw2"));

  qzsett::SettObject obj;
  obj.Name = "watched";
  obj.Data = "<RootXML/>";
  uint32_t id = qzsett::kNoId;
  // The change is made by the editor session under a different account, so it is the watcher's
  // handler that is expected to fire.
  ASSERT_TRUE(qzsett::ObjectCommands(editor).CreateObj(kTable, obj, {}, &id, nullptr));

  std::unique_lock<std::mutex> lock(seen.mutex);
  // The wait gives up after 10 seconds so that a missing notification fails the test instead of
  // hanging it.
  ASSERT_TRUE(
      seen.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !seen.messages.empty(); }));
  // The test expects command 23, and its message carries the table and the new object's id as the
  // "Table" and "ID" entries.
  EXPECT_EQ(23, seen.messages[0].first);
  uint32_t table = 0, objectId = 0;
  EXPECT_TRUE(seen.messages[0].second.GetUInt32("Table", table));
  EXPECT_TRUE(seen.messages[0].second.GetUInt32("ID", objectId));
  EXPECT_EQ(kTable, table);
  EXPECT_EQ(id, objectId);
  lock.unlock();
  watcher.SetNotificationHandler(nullptr);
}

// The same rule as the C interface's: each Status describes its own call; a
// lock held by someone else is an answer, and a later failure carries its own
// record, never an earlier one's.
TEST_F(CppFarm, EachStatusDescribesItsOwnCallOnly) {
  qzsett::Session owner, s;
  ASSERT_TRUE(owner.Connect(Server(), "admin", "secret"));
  ASSERT_TRUE(s.Connect(Server(), "other", "pw2"));
  qzsett::ObjectCommands mine(owner), objects(s);
  qzsett::SettObject obj;
  obj.Name = "held";
  obj.Data = "<RootXML/>";
  uint32_t id = qzsett::kNoId;
  // KeepLocked leaves the owner holding the lock after the create, so the other session's LockObj
  // below is refused.
  ASSERT_TRUE(mine.CreateObj(kTable, obj, qzsett::CreateOptions().KeepLocked(), &id, nullptr));

  const qzsett::Status refused = objects.LockObj(kTable, id);
  EXPECT_EQ(qzsett::kErrLocked, refused.code());
  EXPECT_NE(std::string::npos, refused.errorXml().find("admin")) << refused.errorXml();
  // A successful read right after the refusal must have an empty errorXml: the refusal's record is
  // not carried over.
  const qzsett::Status read = objects.GetObj(kTable, id, {}, &obj);
  EXPECT_TRUE(read);
  EXPECT_EQ("", read.errorXml());
  bool locked = false;
  // A lock held by someone else is a successful answer here, with locked set to true.
  const qzsett::Status answer = objects.IsObjLocked(kTable, id, &locked);
  EXPECT_TRUE(answer) << answer.message();
  EXPECT_TRUE(locked);
  // The id id + 1000 is taken to be absent. The failure must carry its own code, other than
  // kErrLocked, and its own non-empty record.
  const qzsett::Status missing = objects.GetObj(kTable, id + 1000, {}, &obj);
  EXPECT_NE(0, missing.code());
  EXPECT_NE(qzsett::kErrLocked, missing.code());
  EXPECT_NE(refused.errorXml(), missing.errorXml());
  EXPECT_FALSE(missing.errorXml().empty()) << "a record of its own";
}

TEST_F(CppFarm, DisconnectInsideTheOwnHandlerIsRefusedAndTheSessionLivesOn) {
  qzsett::Session watcher, editor;
  std::promise<qzsett::Status> refusal;
  std::atomic<bool> once{false};
  // The handler calls Disconnect on its own session from the thread that delivers notifications.
  // The once flag makes sure set_value runs only once, because a second set_value on a
  // std::promise throws.
  watcher.SetNotificationHandler([&](uint16_t, qzsett::PropertySet) {
    if (!once.exchange(true)) refusal.set_value(watcher.Disconnect());
  });
  ASSERT_TRUE(watcher.Connect(Server(), "admin", "secret"));
  ASSERT_TRUE(editor.Connect(Server(), "other", "pw2"));
  qzsett::SettObject obj;
  obj.Data = "<RootXML/>";
  ASSERT_TRUE(qzsett::ObjectCommands(editor).CreateObj(kTable, obj, {}, nullptr, nullptr));

  auto future = refusal.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(10)));
  // Disconnect is refused with kErrReadingThread, and the session stays logged on and usable.
  EXPECT_EQ(qzsett::kErrReadingThread, future.get().code());
  EXPECT_TRUE(watcher.IsLoggedOn());
  qzsett::ServerVersion version;
  EXPECT_TRUE(qzsett::ConnectionCommands(watcher).GetServerVersion(&version))
      << "the watcher still works";
  // The handler is cleared first, and then Disconnect from the test thread succeeds.
  watcher.SetNotificationHandler(nullptr);
  EXPECT_TRUE(watcher.Disconnect());
  EXPECT_FALSE(watcher.IsLoggedOn());
}
