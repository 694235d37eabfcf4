// The service started in-process on a free loopback port with a temporary
// data folder and two accounts, and clients for it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ProcessorFixture.h"
#include "ServiceClient.h"
#include "connection/SettServer.h"

namespace qzsettd_test {

// Polls a condition that another thread brings about; fails after 20 s.
template <class Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    ASSERT_FALSE(m_dir.Path().empty());
    qzsettd::Accounts accounts(m_dir.Path() + "/accounts");
    ASSERT_TRUE(accounts.AddOrReplace("alice", "alice-pw", kTestIterations));
    ASSERT_TRUE(accounts.AddOrReplace("bob", "bob-pw", kTestIterations));
    m_options.listenHost = "127.0.0.1";
    m_options.port = 0;
    m_options.dataDir = m_dir.Path();
    StartServer();
  }
  void StartServer() {
    std::string error;
    ASSERT_TRUE(m_server.Start(m_options, error)) << error;
    ASSERT_NE(m_server.Port(), 0);
  }

  std::unique_ptr<ServiceClient> Connect() {
    auto client = std::make_unique<ServiceClient>();
    EXPECT_TRUE(client->Connect(m_server.Port(), m_server.CertificatePin()));
    return client;
  }
  std::unique_ptr<ServiceClient> LogOn(const std::string &user, const std::string &pass,
                                       uint32_t flags = 1) {
    auto client = Connect();
    CPropertySetPtr reply = client->Request(37, Req().U("SiteID", 1).U("BackupID", 1)
                                                    .U("SettingsID", 0).U("SessID", 0)
                                                    .U("FlagsNotif", flags).U("ConnType", 2)
                                                    .T("User", user).T("Pass", pass));
    EXPECT_EQ(ErrCode(reply), 0u) << user;
    return client;
  }

  qztest::TempDir m_dir;
  qzsettd::ServerOptions m_options;
  qzsettd::SettServer m_server;
};

}  // namespace qzsettd_test
