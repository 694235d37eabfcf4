// Acknowledged means on disk: a qzsettd process with several sessions
// creating objects at once (their writes sharing commits) is killed with
// SIGKILL, started again on its data folder, and every create it
// acknowledged is there.
#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "tools/ChildProcess.h"

namespace qzsettd_test {
namespace {

// A qzsettd process on the data folder; port and pin from its banner.
struct ServiceProcess {
  qztest::ChildProcess process;
  uint16_t port = 0;
  std::string pin;

  bool Start(const std::string &dataDir) {
    if (!process.Start({QZSETTD_BINARY, "--listen", "127.0.0.1:0", "--data", dataDir, "--quiet"}, {}) ||
        !process.WaitForOutput("TlsPinSHA256=", 30000))
      return false;
    const std::string banner = process.Out();
    const size_t portAt = banner.find(" port ");
    const size_t pinAt = banner.find("TlsPinSHA256=");
    if (portAt == std::string::npos || pinAt == std::string::npos) return false;
    port = uint16_t(std::stoul(banner.substr(portAt + 6)));
    pin = banner.substr(pinAt + 13, 64);
    return true;
  }
};

std::unique_ptr<ServiceClient> LogOnTo(const ServiceProcess &service) {
  auto client = std::make_unique<ServiceClient>();
  if (!client->Connect(service.port, service.pin)) return nullptr;
  if (ErrCode(client->Request(37, Req().T("User", "alice").T("Pass", "alice-pw"))) != 0) return nullptr;
  return client;
}

struct Acknowledged {
  uint32_t id;
  std::string name;
};

TEST(Durability, EveryAcknowledgedCreateSurvivesSigkillDuringSharedCommits) {
  qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
  qztest::TempDir dir;
  ASSERT_TRUE(qzsettd::Accounts(dir.Path() + "/accounts").AddOrReplace("alice", "alice-pw", kTestIterations));
  ServiceProcess service;
  ASSERT_TRUE(service.Start(dir.Path())) << service.process.Err();

  constexpr int kWriters = 8;
  std::vector<std::vector<Acknowledged>> acked(kWriters);
  std::atomic<int> total{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      std::unique_ptr<ServiceClient> client = LogOnTo(service);
      if (!client) return;
      // Until the service dies under it: a failed exchange ends the loop.
      for (int n = 0;; ++n) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(n);
        CPropertySetPtr reply =
            client->Request(3, Req().U("Table", 5).T("Name", name).T("Data", "<RootXML/>"));
        if (!reply || ErrCode(reply) != 0) return;
        acked[size_t(w)].push_back({U32(reply, "NewObjID"), name});
        ++total;
      }
    });
  ASSERT_TRUE(Eventually([&] { return total >= 400; })) << service.process.Err();
  service.process.Signal(SIGKILL);
  const qztest::ProcessResult killed = service.process.Wait(20000);
  EXPECT_EQ(killed.signal, SIGKILL);
  for (std::thread &t : writers) t.join();

  ServiceProcess again;
  ASSERT_TRUE(again.Start(dir.Path())) << again.process.Err();
  std::unique_ptr<ServiceClient> checker = LogOnTo(again);
  ASSERT_TRUE(checker);
  for (const std::vector<Acknowledged> &writes : acked)
    for (const Acknowledged &a : writes) {
      CPropertySetPtr got = checker->Request(9, Req().U("Table", 5).U("ID", a.id));
      ASSERT_EQ(ErrCode(got), 0u) << a.name << " (id " << a.id << ") was acknowledged and is lost";
      EXPECT_EQ(Text(got, "Name"), a.name);
    }
  again.process.Signal(SIGTERM);
  EXPECT_EQ(again.process.Wait(20000).exitCode, 0);
}

}  // namespace
}  // namespace qzsettd_test
