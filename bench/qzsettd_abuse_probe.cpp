// Indicative figures for how qzsettd stands up to abuse, measured on a real
// qzsettd process over loopback (several 127.0.0.x source addresses stand
// for hosts):
//   1. memory per stalled connection (TCP only, TLS only, a frame header
//      claiming 63 MiB, a frame stalled half way);
//   2. the time of an honest logon while 500 idle connections are open;
//   3. the rate at which wrong passwords are checked, from one address and
//      spread over many.
// Every phase is bounded in count and time; the service is stopped at the
// end. Not a test: the figures depend on the machine.
//
//   qzsettd_abuse_probe [--qzsettd PATH] [--idle N] [--stalled N]
//                       [--claims N] [--seconds S] [--iterations N]
//                       [--service-log FILE]
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/QzsettdProcess.h"
#include "qzsett/Codes.h"
#include "service/SourceClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

constexpr const char *kUser = "probe";

struct Options {
  std::string qzsettd = QZSETTD_BINARY;
  int idle = 500;
  int stalled = 100;
  int claims = 10;  // each may cost a service without a pre-logon cap 63 MiB
  int seconds = 10;
  int iterations = 600000;
  std::string serviceLog = "/dev/null";
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A throwaway qzsettd child process (--ephemeral) on a free loopback port.
class Service {
 public:
  bool Start(const Options &o, std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "--ephemeral", "--user", kUser, "--iterations", std::to_string(o.iterations),
        "--in-memory", "-q"};
    args.insert(args.end(), extra.begin(), extra.end());
    qztest::QzsettdProcess::Settings settings;
    settings.logFile = o.serviceLog;
    std::string why;
    if (m_process.Start(o.qzsettd, args, settings, why)) return true;
    fprintf(stderr, "%s\n", why.c_str());
    return false;
  }

  // Resident memory in KiB.
  long RssKiB() const {
    std::ifstream status("/proc/" + std::to_string(m_process.Ready().pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
  }
  uint16_t Port() const {
    const std::string &server = m_process.Ready().server;
    return uint16_t(std::stoul(server.substr(server.rfind(':') + 1)));
  }
  const std::string &Password() const { return m_process.Ready().password; }

 private:
  qztest::QzsettdProcess m_process;
};

CPropertySetPtr LogonRequest(const std::string &password) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("SiteID", 1);
  set->SetUInt32("FlagsNotif", 0);
  set->SetWString("User", u"probe");
  set->SetWString("Pass", std::u16string(password.begin(), password.end()));
  return set;
}

uint32_t ErrCode(const CPropertySetPtr &reply) {
  CPropertySetPtr result;
  uint32_t code = 0xFFFFFFFF;
  if (reply && reply->GetPropertySet("Result", result)) result->GetUInt32("ErrCode", code);
  return code;
}

std::string Source(int n) {
  return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(2 + n % 250);
}

// Seconds for connect, TLS and a correct logon from 127.0.0.1; negative when it failed.
double HonestLogon(const Service &service) {
  const auto start = Clock::now();
  qzsettd_test::SourceClient client;
  if (!client.Connect("127.0.0.1", service.Port())) return -1;
  if (ErrCode(client.Request(37, LogonRequest(service.Password()))) != 0) return -2;
  return Seconds(Clock::now() - start);
}

// Lets the service take in what was sent, then reads its memory.
long SettledRss(const Service &service) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return service.RssKiB();
}

void MemoryPerStalledConnection(const Options &o, Service &service) {
  printf("1. memory per stalled connection (service RSS at rest %ld KiB)\n", SettledRss(service));
  struct Kind {
    const char *what;
    int count;
    bool tls;
    uint32_t claim;  // frame length the header announces; 0: no frame
    size_t sent;     // payload bytes actually sent
  } kinds[] = {
      {"TCP only, no handshake", o.stalled, false, 0, 0},
      {"TLS done, nothing sent", o.stalled, true, 0, 0},
      {"header claiming 16 KiB, 8 KiB sent", o.stalled, true, 16 * 1024, 8 * 1024},
      {"header claiming 63 MiB, 8 KiB sent", o.claims, true, 63u << 20, 8 * 1024},
  };
  for (const Kind &k : kinds) {
    // Measured from where the previous kind left the service.
    const long base = SettledRss(service);
    std::vector<std::unique_ptr<qzsettd_test::SourceClient>> clients;
    for (int i = 0; i < k.count; ++i) {
      auto c = std::make_unique<qzsettd_test::SourceClient>();
      const bool ok =
          k.tls ? c->Connect(Source(i), service.Port()) : c->ConnectTcp(Source(i), service.Port());
      if (!ok) continue;
      if (k.claim != 0) {
        c->WriteFrame({qz::kMsgTypeRemoteSettings, 1, 37, 0x3, k.claim, 1},
                      std::string(k.sent, 'x'));
      }
      clients.push_back(std::move(c));
    }
    const long rss = SettledRss(service);
    size_t open = 0;
    for (const auto &c : clients) open += c->PeerGone() ? 0 : 1;
    printf("   %-38s %3zu of %3zu still open: +%6ld KiB in all, %6.1f KiB per connection made\n",
           k.what, open, clients.size(), rss - base,
           clients.empty() ? 0.0 : double(rss - base) / double(clients.size()));
    clients.clear();
  }
}

void LogonDuringIdleConnections(const Options &o, Service &service) {
  const double alone = HonestLogon(service);
  std::vector<std::unique_ptr<qzsettd_test::SourceClient>> idle;
  const auto start = Clock::now();
  // Spread over 10 addresses, as many hosts would be.
  for (int i = 0; i < o.idle; ++i) {
    auto c = std::make_unique<qzsettd_test::SourceClient>();
    if (c->ConnectTcp("127.0.0." + std::to_string(2 + i % 10), service.Port()))
      idle.push_back(std::move(c));
  }
  const double opening = Seconds(Clock::now() - start);
  double worst = 0, total = 0;
  int failed = 0;
  for (int i = 0; i < 5; ++i) {
    const double t = HonestLogon(service);
    if (t < 0)
      ++failed;
    else
      total += t, worst = std::max(worst, t);
  }
  size_t open = 0;
  for (const auto &c : idle) open += c->PeerGone() ? 0 : 1;
  printf(
      "2. honest logon: %.3f s alone; with %zu idle connections opened (in %.1f s, %zu of them "
      "still held): %.3f s average, %.3f s worst of %d, %d failed\n",
      alone, idle.size(), opening, open, failed == 5 ? 0.0 : total / (5 - failed), worst, 5,
      failed);
}

void WrongPasswordRate(const Options &o, Service &service) {
  HonestLogon(service);  // the administrator's own address is known from now on
  auto attack = [&](int sources, const char *what) {
    int checked = 0, refused = 0, other = 0;
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    std::vector<std::unique_ptr<qzsettd_test::SourceClient>> clients(sources);
    for (int n = 0; Clock::now() < end; ++n) {
      auto &c = clients[n % sources];
      if (!c) {
        c = std::make_unique<qzsettd_test::SourceClient>();
        if (!c->Connect(Source(100 + n % sources), service.Port())) {
          c.reset();
          ++other;
          continue;
        }
      }
      const uint32_t code = ErrCode(c->Request(37, LogonRequest("wrong-" + std::to_string(n))));
      if (code == qzsett::kErrLogonFailed)
        ++checked;
      else if (code == qzsett::kErrLogonBackoff)
        ++refused;
      else
        ++other, c.reset();
    }
    printf("3. wrong passwords %s for %d s: %.1f checked/s, %.1f refused unchecked/s (%d other)\n",
           what, o.seconds, checked / double(o.seconds), refused / double(o.seconds), other);
    const double admin = HonestLogon(service);
    printf("   then the administrator from a known address: %s (%.3f s)\n",
           admin >= 0 ? "logged on" : "refused", admin);
  };
  attack(1, "from one address, one after another");
  attack(50, "spread over 50 addresses");
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const char *v = argv[i + 1];
    if (arg == "--qzsettd")
      o.qzsettd = v;
    else if (arg == "--idle")
      o.idle = std::min(std::atoi(v), 2000);
    else if (arg == "--stalled")
      o.stalled = std::min(std::atoi(v), 1000);
    else if (arg == "--claims")
      o.claims = std::min(std::atoi(v), 50);
    else if (arg == "--seconds")
      o.seconds = std::min(std::atoi(v), 60);
    else if (arg == "--iterations")
      o.iterations = std::atoi(v);
    else if (arg == "--service-log")
      o.serviceLog = v;
    else {
      fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  printf("qzsettd %s, PBKDF2 iterations %d\n", o.qzsettd.c_str(), o.iterations);
  {
    // Limits out of the way: this phase is about memory, not admission.
    Service service;
    if (!service.Start(o, {"--max-connections", "5000", "--max-pending-per-address", "5000",
                           "--handshake-timeout", "120", "--logon-timeout", "120"}) &&
        !service.Start(o, {})) {
      fprintf(stderr, "cannot start %s\n", o.qzsettd.c_str());
      return 1;
    }
    MemoryPerStalledConnection(o, service);
  }
  {
    Service service;
    if (!service.Start(o, {})) return 1;
    LogonDuringIdleConnections(o, service);
  }
  {
    Service service;
    if (!service.Start(o, {})) return 1;
    WrongPasswordRate(o, service);
  }
  return 0;
}
