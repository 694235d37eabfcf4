// The store's writer: writes that wait together share one commit,
// each standing or falling alone, and a long write is cut short by a stop.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "store/StoreWriter.h"

namespace qzsettd_test {
namespace {

using qzsettd::SettStore;
using qzsettd::StoreWriter;

// Opens and closes once: the gate of a job that holds the writer.
class Gate {
 public:
  // The flag is set under the mutex before notifying, so a waiter that checks its predicate just
  // before this call still sees the gate open and does not sleep through the notify.
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait gives up after 60 s and its result is ignored, so a test that never opens the gate
    // ends with a late job instead of hanging.
    m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

// True only when the store reports kOk for the key in table 1.
bool HasValue(SettStore &store, const std::string &key) {
  qzsettd::ValueRecord value;
  return store.GetValue(1, 0, key, value) == qzsettd::StoreStatus::kOk;
}

// Writes a record with only table 1 and the key set, and returns what the store's PutValue
// returns.
bool PutValue(SettStore &store, const std::string &key) {
  qzsettd::ValueRecord value;
  value.table = 1;
  value.key = key;
  return store.PutValue(value);
}

class StoreWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    ASSERT_TRUE(m_store.Open(""));
    // The hook counts every commit on the store's connection, including those the writer makes;
    // returning 0 lets each commit go ahead, since SQLite turns a commit whose hook returns
    // non-zero into a rollback.
    sqlite3_commit_hook(m_store.Db().Get(), &StoreWriterTest::OnCommit, &m_commits);
  }
  static int OnCommit(void *commits) {
    ++*static_cast<std::atomic<int> *>(commits);
    return 0;
  }

  SettStore m_store;
  std::atomic<int> m_commits{0};
};

TEST_F(StoreWriterTest, WaitingWritesShareOneCommitAndFailAlone) {
  StoreWriter writer(m_store);
  Gate gate;
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    EXPECT_EQ(writer
                  .Run([&](SettStore &store) {
                    holding = true;
                    gate.Wait();
                    return PutValue(store, "held");
                  })
                  .outcome,
              StoreWriter::Outcome::kCommitted);
  });
  // Only once the holder is inside its job do the ten writes below have to queue; started earlier,
  // they could reach the writer first.
  ASSERT_TRUE(Eventually([&] { return holding.load(); }));

  // Ten writes queue up behind the one that holds the writer; every third fails.
  constexpr int kWrites = 10;
  std::vector<StoreWriter::Outcome> outcomes(kWrites);
  std::vector<std::thread> writers;
  for (int i = 0; i < kWrites; ++i)
    writers.emplace_back([&, i] {
      outcomes[size_t(i)] = writer
                                .Run([i](SettStore &store) {
                                  // The value is written in every case, but jobs 0, 3, 6 and 9
                                  // then report failure, so their four keys must vanish while keys
                                  // 1, 2, 4, 5, 7 and 8 stay, all within the same batch.
                                  return PutValue(store, "k" + std::to_string(i)) && i % 3 != 0;
                                })
                                .outcome;
    });
  // The gate opens only after all ten are queued, so they reach the writer as one group and not
  // one by one.
  ASSERT_TRUE(Eventually([&] { return writer.Queued() == size_t(kWrites); }));
  gate.Open();
  holder.join();
  for (std::thread &t : writers) t.join();

  // A commit per write would give eleven here.
  EXPECT_EQ(m_commits, 2) << "the held write, then the ten together";
  for (int i = 0; i < kWrites; ++i) {
    const bool kept = i % 3 != 0;
    EXPECT_EQ(outcomes[size_t(i)],
              kept ? StoreWriter::Outcome::kCommitted : StoreWriter::Outcome::kRolledBack)
        << i;
    EXPECT_EQ(HasValue(m_store, "k" + std::to_string(i)), kept) << i;
  }
}

TEST_F(StoreWriterTest, StopCutsALongWriteShortAndRollsItBack) {
  StoreWriter writer(m_store);
  std::atomic<bool> started{false};
  StoreWriter::Result result;
  std::thread longWrite([&] {
    result = writer.Run(
        [&](SettStore &store) {
          // The value is written before the long query, so a rollback has something to undo and
          // the check below can see it.
          if (!PutValue(store, "partial")) return false;
          started = true;
          // Minutes of work unless cut short.
          qzsettd::SqliteStatement count(
              store.Db(),
              "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n"
              " WHERE x < 4000000000) SELECT COUNT(*) FROM n");
          // The recursive query would count up to 4,000,000,000 rows; only the stop can end this
          // step in time.
          count.Step();
          return count.Done();
        },
        true);
  });
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  writer.Stop();
  longWrite.join();
  EXPECT_EQ(result.outcome, StoreWriter::Outcome::kStopped);
  // The key written before the stop is absent, so the job's work was rolled back and not
  // committed.
  EXPECT_FALSE(HasValue(m_store, "partial"));
  EXPECT_EQ(writer.Run([](SettStore &) { return true; }).outcome, StoreWriter::Outcome::kStopped)
      << "no write starts after a stop";
}

}  // namespace
}  // namespace qzsettd_test
