// Soak and fault run against a real qzsettd, over the exported C interface
// only: N sessions do mixed operations for T seconds on loopback while the
// service is killed with SIGKILL and restarted in the middle. When the time
// is up the service is killed once more and restarted, and a fresh session
// checks that every acknowledged write is there and whole, and that nothing
// is there that was never written or only half written.
//
// The program owns the service: it starts it in a throwaway data folder,
// kills it, restarts it on the same port, and stops it on every way out (the
// service also ends with this program, when its standard input closes). It
// stops by itself after T seconds, on SIGINT or SIGTERM, or at a hard
// deadline when the sessions do not finish.
//
// Exit status: 0 every check passed, 1 a check failed, 2 bad usage, 3 the
// run could not be carried out (service did not start, no logon, ...).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qzsett.h"
#include "soak_run/SoakCheck.h"
#include "soak_run/SoakFaults.h"
#include "soak_run/SoakOptions.h"
#include "soak_run/SoakReport.h"
#include "soak_run/SoakWorkload.h"

namespace qzsoak {
namespace {

// How long the sessions may overrun T before the run is given up.
constexpr int kOverrunSeconds = 120;

volatile sig_atomic_t g_interrupted = 0;
void OnSignal(int) { g_interrupted = 1; }

ApiSession *ConnectWithin(const Shared &shared, int seconds) {
  const auto begin = Clock::now();
  while (SecondsSince(begin) < seconds && !g_interrupted) {
    int error = 0;
    if (ApiSession *s = Sett_Connect(kUser, shared.password.c_str(), shared.server.c_str(), &error))
      return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return nullptr;
}

int Soak(const Options &o, const std::string &dir) {
  SoakService service(o.qzsettd, dir, o.serviceArgs);
  Shared shared;
  std::string error;
  if (!service.Start(error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 3;
  }
  shared.server = service.Ready().server;
  shared.password = service.Ready().password;
  setenv("QZ_REGISTRY_FILE", service.Ready().registry.c_str(), 1);
  if (Sett_Init() != 1) {
    std::fprintf(stderr, "soak: Sett_Init failed\n");
    return 3;
  }
  std::printf("soak: qzsettd on %s (data in %s), %d sessions, %d s, %d kill(s)\n",
              shared.server.c_str(), dir.c_str(), o.sessions, o.seconds, o.kills);

  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < o.sessions; ++i)
    workers.push_back(std::make_unique<Worker>(i, shared, o.seed * 1000003u + uint32_t(i)));

  // Gives up the whole run when the sessions overrun their time: the service
  // is killed (which fails every waiting call) and the process ends.
  std::mutex doneLock;
  std::condition_variable doneCv;
  bool done = false;
  const auto loadStart = Clock::now();
  const auto hardDeadline = loadStart + std::chrono::seconds(o.seconds + kOverrunSeconds);
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(doneLock);
    if (doneCv.wait_until(lock, hardDeadline, [&] { return done; })) return;
    std::fprintf(stderr, "soak: sessions still running %d s after the end; giving up\n",
                 kOverrunSeconds);
    std::fflush(nullptr);
    _exit(3);  // the service ends with us (its standard input closes)
  });
  auto finish = [&](int status) {
    shared.stop = true;
    {
      std::lock_guard<std::mutex> lock(doneLock);
      done = true;
    }
    doneCv.notify_all();
    watchdog.join();
    return status;
  };

  std::vector<std::thread> threads;
  for (auto &w : workers) threads.emplace_back([&w] { w->Run(); });

  std::vector<double> restarts;
  const bool serviceUp = KillDuringLoad(service, o, loadStart, &g_interrupted, restarts);
  if (serviceUp) SleepUntil(loadStart + std::chrono::seconds(o.seconds), &g_interrupted);
  shared.stop = true;
  for (auto &t : threads) t.join();
  const double loadSeconds = SecondsSince(loadStart);
  if (g_interrupted) {
    std::fprintf(stderr, "soak: interrupted\n");
    return finish(3);
  }
  if (!serviceUp) return finish(3);
  PrintFigures(o, workers, loadSeconds, restarts);

  // Acknowledged means stored: one more SIGKILL, then check from a new session.
  service.Kill();
  if (!service.Start(error)) {
    std::fprintf(stderr, "soak: restart before the check failed: %s\n", error.c_str());
    return finish(3);
  }
  ApiSession *session = ConnectWithin(shared, 30);
  if (!session) {
    std::fprintf(stderr, "soak: no logon for the check\n");
    return finish(3);
  }
  CheckResult result;
  CheckAfterLoad(session, workers, result);
  Sett_Disconnect(session);
  service.Stop();

  for (const std::string &v : shared.violations)
    result.violations.push_back("during the load: " + v);
  std::printf(
      "check after SIGKILL and restart: %llu objects, %llu acknowledged writes checked; "
      "unacknowledged writes that landed: %llu, that did not: %llu\n",
      static_cast<unsigned long long>(result.objectsChecked),
      static_cast<unsigned long long>(result.ackedWritesChecked),
      static_cast<unsigned long long>(result.uncertainLanded),
      static_cast<unsigned long long>(result.uncertainLost));
  for (const std::string &v : result.violations) std::printf("VIOLATION: %s\n", v.c_str());
  if (result.incomplete) std::printf("soak: the check could not read everything (see above)\n");
  const bool passed = result.violations.empty() && !result.incomplete;
  std::printf("soak: %s\n",
              passed ? "every acknowledged write is present and whole, nothing partial" : "FAILED");
  return finish(passed ? 0 : 1);
}

}  // namespace
}  // namespace qzsoak

int main(int argc, char **argv) {
  using namespace qzsoak;
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (access(options.qzsettd.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "soak: %s is not an executable\n", options.qzsettd.c_str());
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzsett-soak.XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    std::fprintf(stderr, "soak: cannot create a folder in %s: %s\n", tmp ? tmp : "/tmp",
                 std::strerror(errno));
    return 3;
  }
  const int status = Soak(options, pattern);
  if (options.keep || status == 1) {
    std::printf("soak: data folder kept: %s\n", pattern.c_str());
  } else {
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
  }
  return status;
}
