// The service and its data folder: one service per folder, its own files out
// of reach of export and import, and start-up messages that say what is wrong.
#include <unistd.h>

#include "ServerFixture.h"
#include "ServiceLogCapture.h"

namespace qzsettd_test {
namespace {

TEST_F(ServerTest, ASecondServiceOnTheSameDataFolderDoesNotStart) {
  qzsettd::SettServer second;
  std::string error;
  qzsettd::ServerOptions options = m_options;
  options.dbFile = m_dir.Path() + "/settings.db";
  ASSERT_FALSE(second.Start(options, error));
  EXPECT_NE(error.find("in use by process " + std::to_string(getpid())), std::string::npos)
      << error;
  EXPECT_NE(error.find(m_dir.Path() + "/qzsettd.lock"), std::string::npos) << error;
  EXPECT_EQ(ErrCode(LogOn("alice", "alice-pw")->Request(634, Req())), 0u) << "the first goes on";

  m_server.Stop();
  EXPECT_TRUE(second.Start(options, error)) << "a stopped service frees the folder: " << error;
}

TEST_F(ServerTest, TheServiceFilesAreNoExportTargets) {
  // Even with the database inside the exports folder, neither it nor its
  // journals can be written over or read back as an import.
  m_server.Stop();
  const std::string exports = m_dir.Path() + "/exports";
  m_options.dbFile = exports + "/store.db";
  StartServer();
  auto alice = LogOn("alice", "alice-pw");
  ASSERT_EQ(
      ErrCode(alice->Request(3, Req().U("Table", 5).T("Name", "kept").T("Data", "<RootXML/>"))),
      0u);
  struct Case {
    std::string path;
    const char *reason;
  } cases[] = {
      {"store.db", "the settings database"},
      {exports + "/store.db-wal", "a journal of the settings database"},
      {"store.db-shm", "a journal of the settings database"},
      {m_dir.Path() + "/accounts", "outside"},
      {m_dir.Path() + "/qzsettd-key.pem", "outside"},
      {m_dir.Path() + "/qzsettd.lock", "outside"},
  };
  for (const Case &c : cases) {
    for (uint16_t command : {62, 60}) {
      CPropertySetPtr r = alice->Request(command, Req().T("Path", c.path));
      EXPECT_EQ(ErrCode(r), 8u) << command << " " << c.path;
      EXPECT_NE(ErrMsg(r).find(c.reason), std::string::npos) << ErrMsg(r);
    }
  }
  ASSERT_EQ(ErrCode(alice->Request(62, Req().T("Path", "farm.xml"))), 0u);
  alice.reset();
  m_server.Stop();
  StartServer();
  EXPECT_EQ(Text(LogOn("alice", "alice-pw")->Request(9, Req().U("Table", 5).U("ID", 1)), "Name"),
            "kept");
}

TEST(ServiceStartTest, SaysWhatIsMissing) {
  qztest::TempDir dir;
  ServiceLogCapture log;
  qzsettd::ServerOptions options;
  options.port = 0;
  options.dataDir = dir.Path();
  {
    qzsettd::SettServer server;
    std::string error;
    ASSERT_TRUE(server.Start(options, error)) << error;
    EXPECT_NE(
        log.Find({"No account in " + dir.Path() + "/accounts", "qzsettd add-account NAME --data"}),
        "")
        << log.All();
  }
  // Files that cannot be opened: each named, with the system's reason.
  struct Case {
    std::string qzsettd::ServerOptions::*field;
    std::string path;
  } cases[] = {
      {&qzsettd::ServerOptions::dbFile, dir.Path() + "/missing/settings.db"},
      {&qzsettd::ServerOptions::certFile, dir.Path() + "/missing/cert.pem"},
  };
  for (const Case &c : cases) {
    qzsettd::ServerOptions broken = options;
    broken.*c.field = c.path;
    if (!broken.certFile.empty()) broken.keyFile = dir.Path() + "/missing/key.pem";
    qzsettd::SettServer server;
    std::string error;
    EXPECT_FALSE(server.Start(broken, error));
    EXPECT_NE(error.find(c.path + ": No such file or directory"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qzsettd_test
