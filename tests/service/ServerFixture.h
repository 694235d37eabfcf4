// The service started in-process with two accounts, and clients for it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ProcessorFixture.h"
#include "ServiceClient.h"
#include "common/ServiceFixture.h"

namespace qzsettd_test {

// Polls a condition that another thread brings about; fails after 20 s.
template <class Condition>
bool Eventually(Condition condition) {
  // The deadline is fixed once at the start, so the 20 s cover all polls together, not each one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A condition that already holds returns true at once, without a sleep. Otherwise it is retried
  // every 5 ms, so about 4000 tries before giving up.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ServerTest : public qztest::ServiceFixture {
 protected:
  // The two accounts and passwords that every LogOn call in the tests uses.
  ServerTest() : ServiceFixture({{"alice", "alice-pw"}, {"bob", "bob-pw"}}) {}

  std::unique_ptr<ServiceClient> Connect() {
    auto client = std::make_unique<ServiceClient>();
    // EXPECT rather than ASSERT: a failed connect is recorded, but the client is still returned.
    // Its later requests then come back as empty handles.
    EXPECT_TRUE(client->Connect(m_server.Port(), m_server.CertificatePin()));
    return client;
  }
  std::unique_ptr<ServiceClient> LogOn(const std::string &user, const std::string &pass,
                                       uint32_t flags = 1) {
    auto client = Connect();
    CPropertySetPtr reply = client->Request(37, Req()
                                                    .U("SiteID", 1)
                                                    .U("BackupID", 1)
                                                    .U("SettingsID", 0)
                                                    .U("SessID", 0)
                                                    .U("FlagsNotif", flags)
                                                    .U("ConnType", 2)
                                                    .T("User", user)
                                                    .T("Pass", pass));
    // Streams the user name into the failure message, so a failed logon shows which account it
    // was.
    EXPECT_EQ(ErrCode(reply), 0u) << user;
    return client;
  }
};

}  // namespace qzsettd_test
