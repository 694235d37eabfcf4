// `qzsettd --ephemeral`, the program as scripts, tests and benchmarks start
// it: the line it prints is all a client needs, and it leaves nothing behind
// however it is asked to stop.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ProcessorFixture.h"
#include "ServiceClient.h"
#include "common/QzsettdProcess.h"
#include "net/TlsContext.h"

namespace qzsettd_test {
namespace {

using qztest::QzsettdProcess;

// Each test gets its own m_tmp, and every service started through Start uses it as TMPDIR. This is
// why LeftBehind can see whatever a run leaves behind.
class EphemeralMode : public ::testing::Test {
 protected:
  // The ephemeral folder goes into this test's folder, so whatever is left
  // behind shows.
  bool Start(QzsettdProcess &service, std::vector<std::string> args, std::string &why) {
    QzsettdProcess::Settings settings;
    settings.env["TMPDIR"] = m_tmp.Path();
    // The ephemeral flags go in front, so the test's own arguments such as --user or --listen
    // follow them.
    args.insert(args.begin(), {"--ephemeral", "--iterations", "1000"});
    return service.Start(QZSETTD_BINARY, args, settings, why);
  }

  // Only the top level of m_tmp is listed. An empty vector means the folder is empty.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(m_tmp.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  static uint16_t Port(const std::string &server) {
    return uint16_t(std::stoul(server.substr(server.rfind(':') + 1)));
  }

  // The logon is command 37, sent with SiteID 1 and FlagsNotif 0. The reply's error code is
  // returned: 0 means logged on, and 2 comes back for a wrong password.
  static uint32_t LogOnCode(ServiceClient &client, const std::string &user,
                            const std::string &password) {
    return ErrCode(client.Request(
        37, Req().U("SiteID", 1).U("FlagsNotif", 0).T("User", user).T("Pass", password)));
  }

  qztest::TempDir m_tmp;
};

TEST_F(EphemeralMode, ItsLineIsAllAClientNeeds) {
  QzsettdProcess service;
  std::string why;
  ASSERT_TRUE(Start(service, {"--user", "ops"}, why)) << why;
  const qztest::QzsettdReady &ready = service.Ready();
  EXPECT_EQ(ready.user, "ops");
  EXPECT_EQ(ready.pid, long(service.Pid()));
  // An rfind starting at position 0 can only match at 0, which makes this a prefix test on the
  // server address.
  EXPECT_EQ(ready.server.rfind("127.0.0.1:", 0), 0u) << ready.server;
  EXPECT_GE(ready.password.size(), 20u);
  // The data folder is made directly inside TMPDIR, and only its owner may read, write or enter it
  // (mode 0700).
  EXPECT_EQ(std::filesystem::path(ready.data).parent_path(), m_tmp.Path());
  struct stat st {};
  ASSERT_EQ(stat(ready.data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Trust as the library takes it: from the registry file the line names.
  ASSERT_EQ(setenv("QZ_REGISTRY_FILE", ready.registry.c_str(), 1), 0);
  const qz::TlsClientOptions trust = qz::ReadTlsClientOptions("PowerShell");
  // The variable is cleared again right after reading, so later code in the process does not pick
  // up this run's registry file.
  unsetenv("QZ_REGISTRY_FILE");
  EXPECT_EQ(trust.pinSha256, ready.pin);

  ServiceClient client;
  ASSERT_TRUE(client.Connect(Port(ready.server), trust.pinSha256));
  // The wrong password is tried first, on the same connection. The correct one still succeeds
  // afterwards, so a failed logon does not end the connection.
  EXPECT_EQ(LogOnCode(client, "ops", ready.password + "x"), 2u);
  EXPECT_EQ(LogOnCode(client, "ops", ready.password), 0u);

  // Another run, another password.
  QzsettdProcess second;
  // Without --user, the account is named "admin".
  ASSERT_TRUE(Start(second, {}, why)) << why;
  EXPECT_EQ(second.Ready().user, "admin");
  EXPECT_NE(second.Ready().password, ready.password);
  EXPECT_NE(second.Ready().data, ready.data);
}

TEST_F(EphemeralMode, LeavesNothingBehindHoweverItIsStopped) {
  const struct {
    const char *how;
    std::function<void(QzsettdProcess &)> stop;
    std::vector<std::string> args;
  } cases[] = {
      {"SIGTERM", [](QzsettdProcess &s) { s.Signal(SIGTERM); }, {}},
      {"SIGINT", [](QzsettdProcess &s) { s.Signal(SIGINT); }, {"--in-memory"}},
      {"SIGHUP", [](QzsettdProcess &s) { s.Signal(SIGHUP); }, {}},
      {"its standard input closed", [](QzsettdProcess &s) { s.CloseStdin(); }, {}},
  };
  // Each stop method runs on a fresh service, once with --in-memory (SIGINT) and otherwise with a
  // database file.
  for (const auto &c : cases) {
    QzsettdProcess service;
    std::string why;
    ASSERT_TRUE(Start(service, c.args, why)) << c.how << ": " << why;
    // A logged-on client still connected, an export written: the folder has
    // more in it than the service made.
    ServiceClient client;
    ASSERT_TRUE(client.Connect(Port(service.Ready().server), service.Ready().pin));
    ASSERT_EQ(LogOnCode(client, service.Ready().user, service.Ready().password), 0u) << c.how;
    ASSERT_EQ(ErrCode(client.Request(62, Req().T("Path", "farm.xml"))), 0u) << c.how;
    // The folder must hold something before the stop, or the empty check afterwards would prove
    // nothing.
    ASSERT_FALSE(LeftBehind().empty());

    c.stop(service);
    int status = 0;
    ASSERT_TRUE(service.Wait(30000, status)) << c.how;
    // Every stop method has to end in a normal exit with status 0, not a death by signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.how << ": " << status << "\n"
                                                               << service.Log();
    EXPECT_EQ(LeftBehind(), std::vector<std::string>()) << c.how;
  }
}

TEST_F(EphemeralMode, APortInUseIsAClearFailureThatLeavesNothing) {
  QzsettdProcess first, second;
  std::string why;
  ASSERT_TRUE(Start(first, {}, why)) << why;
  // A snapshot of the first service's files is taken. The failed second start must add nothing to
  // it.
  const std::vector<std::string> firstOnly = LeftBehind();

  // The second service is given the first one's address, so it cannot listen. The reported reason
  // must name exit status 1, "Cannot start" and the port that is taken.
  EXPECT_FALSE(Start(second, {"--listen", first.Ready().server}, why));
  EXPECT_NE(why.find("exit status 1"), std::string::npos) << why;
  EXPECT_NE(why.find("Cannot start"), std::string::npos) << why;
  EXPECT_NE(why.find(std::to_string(Port(first.Ready().server))), std::string::npos) << why;
  EXPECT_EQ(LeftBehind(), firstOnly);
}

}  // namespace
}  // namespace qzsettd_test
