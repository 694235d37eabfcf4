// Acknowledged means on disk: a qzsettd process with several sessions
// creating objects at once (their writes sharing commits) is killed with
// SIGKILL, started again on its data folder, and every create it
// acknowledged is there.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "common/QzsettdProcess.h"

namespace qzsettd_test {
namespace {

// The port of "HOST:PORT".
uint16_t PortOf(const std::string &server) {
  return uint16_t(std::stoul(server.substr(server.rfind(':') + 1)));
}

std::unique_ptr<ServiceClient> LogOnTo(const qztest::QzsettdReady &service, const std::string &user,
                                       const std::string &password) {
  auto client = std::make_unique<ServiceClient>();
  if (!client->Connect(PortOf(service.server), service.pin)) return nullptr;
  if (ErrCode(client->Request(37, Req().T("User", user).T("Pass", password))) != 0) return nullptr;
  return client;
}

struct Acknowledged {
  uint32_t id;
  std::string name;
};

TEST(Durability, EveryAcknowledgedCreateSurvivesSigkillDuringSharedCommits) {
  qztest::TempDir dir;
  qztest::QzsettdProcess::Settings settings;
  settings.env["TMPDIR"] = dir.Path();  // the throwaway folder stays there after SIGKILL
  qztest::QzsettdProcess service;
  std::string why;
  ASSERT_TRUE(service.Start(QZSETTD_BINARY, {"--ephemeral", "--iterations", "1000", "--quiet"},
                            settings, why))
      << why;
  const qztest::QzsettdReady ready = service.Ready();

  constexpr int kWriters = 8;
  std::vector<std::vector<Acknowledged>> acked(kWriters);
  std::atomic<int> total{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      std::unique_ptr<ServiceClient> client = LogOnTo(ready, ready.user, ready.password);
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
  ASSERT_TRUE(Eventually([&] { return total >= 400; })) << service.Log();
  service.Kill();
  for (std::thread &t : writers) t.join();

  qztest::QzsettdProcess again;
  ASSERT_TRUE(again.Start(
      QZSETTD_BINARY, {"--listen", ready.server, "--data", ready.data, "--quiet"}, settings, why))
      << why;
  std::unique_ptr<ServiceClient> checker = LogOnTo(again.Ready(), ready.user, ready.password);
  ASSERT_TRUE(checker);
  for (const std::vector<Acknowledged> &writes : acked)
    for (const Acknowledged &a : writes) {
      CPropertySetPtr got = checker->Request(9, Req().U("Table", 5).U("ID", a.id));
      ASSERT_EQ(ErrCode(got), 0u) << a.name << " (id " << a.id << ") was acknowledged and is lost";
      EXPECT_EQ(Text(got, "Name"), a.name);
    }
  EXPECT_EQ(again.Stop(), 0);
}

}  // namespace
}  // namespace qzsettd_test
