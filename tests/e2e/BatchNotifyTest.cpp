// Batches, transfer, error records and notifications through the C interface.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "FarmFixture.h"

using e2e::Buffer;

class BatchesAndNotifications : public e2e::Farm {};

TEST_F(BatchesAndNotifications, ACommittedBatchChangesValues) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  // StartUpdate returns a nonzero handle, and jobs are queued on it without a session.
  // CommitUpdate sends them and sets the caller's handle to 0.
  uint32_t batch = static_cast<uint32_t>(Sett_StartUpdate());
  ASSERT_NE(0u, batch);
  Sett_AddToUpdateInt(batch, 5, "Sessions", 0, 12, 0);
  Sett_AddToUpdateInt(batch, 5, "Retries", 0, 3, 0);
  Sett_AddToUpdateStr(batch, 5, "Banner", "", "hello", 0);
  ASSERT_EQ(1, Sett_CommitUpdate(s, &batch));
  EXPECT_EQ(0u, batch);
  uint32_t value = 0;
  ASSERT_EQ(1, Sett_GetGenValue(s, 5, "Sessions", &value));
  EXPECT_EQ(12u, value);
  ASSERT_EQ(1, Sett_GetGenValue(s, 5, "Retries", &value));
  EXPECT_EQ(3u, value);

  // An empty batch succeeds without the service and clears the error state.
  EXPECT_EQ(0, Sett_LockObj(s, 5, 424242));
  EXPECT_NE(0, ErrorCode(s));
  uint32_t empty = static_cast<uint32_t>(Sett_StartUpdate());
  EXPECT_EQ(1, Sett_CommitUpdate(s, &empty));
  EXPECT_EQ(0, ErrorCode(s));
  Sett_Disconnect(s);
}

TEST_F(BatchesAndNotifications, AFailingJobChangesNothing) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t batch = static_cast<uint32_t>(Sett_StartUpdate());
  // The first batch sets "Before" to 7, the value the failed batch below must leave in place.
  Sett_AddToUpdateInt(batch, 5, "Before", 0, 7, 0);
  ASSERT_EQ(1, Sett_CommitUpdate(s, &batch));

  batch = static_cast<uint32_t>(Sett_StartUpdate());
  Sett_AddToUpdateInt(batch, 5, "Before", 0, 8, 0);
  Sett_AddToUpdateInt(batch, 5, "", 0, 1, 0);  // a job the service refuses
  // The whole batch is rejected: "Before" stays 7 instead of 8, the handle is still reset to 0,
  // and the session gets a code and a record.
  EXPECT_EQ(0, Sett_CommitUpdate(s, &batch));
  EXPECT_EQ(0u, batch);
  EXPECT_NE(0, ErrorCode(s));
  const std::string info = ErrorInfo(s);
  EXPECT_NE(std::string::npos, info.find("<RootXML"));
  // The record must be longer than an empty RootXML element, which shows that it has content.
  EXPECT_GT(info.size(),
            std::string("<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"/>").size());

  uint32_t value = 0;
  ASSERT_EQ(1, Sett_GetGenValue(s, 5, "Before", &value));
  EXPECT_EQ(7u, value);
  Sett_Disconnect(s);
}

TEST_F(BatchesAndNotifications, ErrorInfoOfAFreshSessionIsAnEmptySet) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  const std::string info = ErrorInfo(s);
  EXPECT_NE(std::string::npos, info.find("RootXML"));
  // If the record has no "><" sequence, the RootXML element holds no child elements.
  EXPECT_EQ(std::string::npos, info.find("><")) << info;  // no children
  Sett_Disconnect(s);
}

TEST_F(BatchesAndNotifications, ExportThenImportRestoresTheStore) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(s, 5, 0, "original", "<RootXML/>", &id));
  // Export and Import take paths inside the service's data folder, and the import brings back the
  // name "original" that was stored before the update.
  ASSERT_EQ(1, Sett_Export(s, "backup.xml"));
  ASSERT_EQ(1, Sett_UpdateObj(s, 5, id, 0, "changed", "<RootXML/>"));
  ASSERT_EQ(1, Sett_Import(s, "backup.xml"));
  Buffer name, data;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(1, Sett_GetObj(s, 5, id, 1, 0, &name.p, &n1, &data.p, &n2));
  EXPECT_EQ("original", name.str());

  // Paths outside the service's data folder are refused.
  EXPECT_EQ(0, Sett_Export(s, "../escape.xml"));
  EXPECT_EQ(0, Sett_Import(s, "/etc/passwd"));
  Sett_Disconnect(s);
}

namespace {

// Received is shared between the notify callback and the test thread, and each call is stored as
// the four values action, site id, table and id.
struct Received {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::vector<uint32_t>> calls;
};

// Record is a plain C callback that gets its Received through userData; the test reads index 2 as
// the table and index 3 as the object id.
void Record(void *userData, uint32_t action, uint32_t siteId, uint32_t table, uint32_t id) {
  auto *r = static_cast<Received *>(userData);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->calls.push_back({action, siteId, table, id});
  r->cv.notify_all();
}

}  // namespace

TEST_F(BatchesAndNotifications, AChangeReachesTheOtherSessionOnce) {
  ApiSession *watcher = Connect("other", "pw2");
  ApiSession *changer = Connect();
  ASSERT_TRUE(watcher && changer);
  Received seen, own;
  ASSERT_EQ(1, Sett_SetNotifyHandler(watcher, Record, &seen));
  // The changer gets a handler as well, so the test can prove that a session is not told about its
  // own change.
  ASSERT_EQ(1, Sett_SetNotifyHandler(changer, Record, &own));

  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(changer, 5, 0, "watched", "<RootXML/>", &id));
  {
    std::unique_lock<std::mutex> lock(seen.mutex);
    ASSERT_TRUE(
        seen.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !seen.calls.empty(); }));
    EXPECT_EQ(5u, seen.calls[0][2]);
    EXPECT_EQ(id, seen.calls[0][3]);
  }
  // A round trip on each session: anything still in flight has been read by now.
  int locked = 0;
  ASSERT_EQ(1, Sett_IsObjLocked(watcher, 5, id, &locked));
  ASSERT_EQ(1, Sett_IsObjLocked(changer, 5, id, &locked));
  {
    std::lock_guard<std::mutex> lock(seen.mutex);
    // After both round trips, exactly one notification has reached the watcher.
    EXPECT_EQ(1u, seen.calls.size());
  }
  {
    std::lock_guard<std::mutex> lock(own.mutex);
    // The changer's own create produced no callback on its own session.
    EXPECT_TRUE(own.calls.empty());
  }
  Sett_Disconnect(changer);
  Sett_Disconnect(watcher);
}
