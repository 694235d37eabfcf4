// The WAL is copied into the database file beside the writer, on the
// checkpointer's own thread and connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ServerFixture.h"
#include "common/TempDir.h"
#include "store/StoreCheckpointer.h"

namespace qzsettd_test {
namespace {

TEST(StoreCheckpointerTest, MovesTheWalIntoTheDatabaseFile) {
  qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
  qztest::TempDir dir;
  const std::string path = dir.Path() + "/settings.db";
  qzsettd::SettStore store;
  ASSERT_TRUE(store.Open(path));
  qzsettd::StoreCheckpointer checkpointer(store.Db(), path);
  const auto fileSize = [&] {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : int64_t(0);
  };
  const int64_t before = fileSize();
  // About 1,200 pages of 4 KB, more than a checkpoint waits for, in twelve commits.
  for (int i = 0; i < 12; ++i) {
    qzsettd::ValueRecord value;
    value.table = 1;
    value.key = "k" + std::to_string(i);
    value.type = qzsettd::ValueType::kText;
    value.text.assign(400 * 1024, char('a' + i));
    ASSERT_TRUE(store.PutValue(value));
  }
  // The checkpoint asked for at 1,000 pages copies at least those.
  EXPECT_TRUE(Eventually([&] { return fileSize() > before + 3 * 1024 * 1024; }))
      << "the database file stayed at " << fileSize() << " bytes";
}

}  // namespace
}  // namespace qzsettd_test
