// Sett_Connect against what a connect cannot do without: a bare TLS
// handshake with the same qzsettd plus one round trip (a request for the
// server version and its reply, parsed). Both run against one qzsettd in
// this process whose account has a PBKDF2 of one iteration, so the
// service's password check costs next to nothing and the figure is the
// library's own connect and logon.
//
// Each iteration times the anchor and then Sett_Connect (wall time: a
// connect waits for the peer); Sett_Disconnect and the anchor's close are
// not timed. Target: Sett_Connect <= 1.5 times the anchor. The table at
// the end gives both, the ratio and the target.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/ServiceLog.h"
#include "common/TempDir.h"
#include "connection/SettServer.h"
#include "net/Frame.h"
#include "net/PropertySetPayload.h"
#include "net/RemoteSettCommands.h"
#include "qzsett.h"
#include "startup/Accounts.h"
#include "support/ExportsRig.h"

namespace {

constexpr double kTarget = 1.5;
constexpr uint32_t kCheapIterations = 1;  // PBKDF2 of the bench account: not what is measured

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One qzsettd in this process, trusted by its pin through the registry file,
// and the library started.
class Service {
 public:
  static Service &Shared() {
    static Service *service = new Service();  // lives until exit, like the library's own state
    return *service;
  }
  bool ok() const { return m_ok; }
  std::string Server() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
  uint16_t Port() const { return m_server.Port(); }

 private:
  Service() {
    qzsettd::SetServiceLogLevel(qzsettd::kSvcError);
    qzsettd::Accounts accounts(m_dir.Path() + "/" + qzsettd::kAccountsFileName);
    if (!accounts.AddOrReplace("bench", "bench", kCheapIterations)) return;
    qzsettd::ServerOptions options;
    options.port = 0;
    options.dataDir = m_dir.Path();
    std::string error;
    if (!m_server.Start(options, error)) {
      std::fprintf(stderr, "bench_connect: qzsettd did not start: %s\n", error.c_str());
      return;
    }
    m_dir.TrustPin(m_server.CertificatePin());
    m_ok = Sett_Init() == 1;
  }

  qztest::TempDir m_dir;
  qzsettd::SettServer m_server;
  bool m_ok = false;
};

// The anchor: TCP connect, TLS handshake, one request frame out and its
// reply frame in and parsed. The context is made once; no certificate check.
class BareExchange {
 public:
  BareExchange() {
    m_context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    qz::BuildPropertySetPayload(PropertySets::CPropertySet::Create(), qz::FRAME_COMPRESSED,
                                m_payload);
    qz::FrameHeader header;
    qz::BuildFrameHeader(qz::kMsgTypeRemoteSettings, qz::REMOTESETT_CMD_GETSERVERVERSION, 3,
                         m_payload.size(), 1, header);
    m_request.resize(qz::kFrameHeaderSize);
    qz::EncodeFrameHeader(header, m_request.data());
    m_request.insert(m_request.end(), m_payload.begin(), m_payload.end());
  }
  ~BareExchange() { SSL_CTX_free(m_context); }

  // Connects, exchanges, and leaves the connection open for Close.
  bool Run(uint16_t port) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      return false;
    m_ssl = SSL_new(m_context);
    SSL_set_fd(m_ssl, m_socket);
    if (SSL_connect(m_ssl) != 1) return false;
    if (SSL_write(m_ssl, m_request.data(), int(m_request.size())) != int(m_request.size()))
      return false;
    uint8_t head[qz::kFrameHeaderSize];
    if (!ReadAll(head, sizeof head)) return false;
    const qz::FrameHeader header = qz::DecodeFrameHeader(head);
    if (!qz::IsValidFrameLength(header.length)) return false;
    std::vector<uint8_t> payload(header.length - qz::kFrameHeaderSize);
    if (!ReadAll(payload.data(), payload.size())) return false;
    PropertySets::CPropertySetPtr reply;
    return qz::ParseFramePayload(header, payload.data(), payload.size(), qz::kMsgTypeRemoteSettings,
                                 qz::REMOTESETT_CMD_GETSERVERVERSION + 1, reply) &&
           reply;
  }
  void Close() {
    if (m_ssl) SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    m_ssl = nullptr;
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    ERR_clear_error();
  }

 private:
  bool ReadAll(uint8_t *out, size_t size) {
    while (size > 0) {
      const int n = SSL_read(m_ssl, out, int(size));
      if (n <= 0) return false;
      out += n;
      size -= size_t(n);
    }
    return true;
  }

  SSL_CTX *m_context = nullptr;
  std::vector<uint8_t> m_payload;
  std::vector<uint8_t> m_request;
  SSL *m_ssl = nullptr;
  int m_socket = -1;
};

struct Figures {
  double connectMs = 0;
  double anchorMs = 0;
  double medianConnectMs = 0;
  double medianAnchorMs = 0;
  bool measured = false;
};
Figures g_figures;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_SettConnect(benchmark::State &state) {
  Service &service = Service::Shared();
  if (!service.ok()) {
    state.SkipWithError("no qzsettd, or Sett_Init failed");
    return;
  }
  const std::string server = service.Server();
  BareExchange bare;
  std::vector<double> ours, anchor;
  for (auto _ : state) {
    auto start = Clock::now();
    const bool exchanged = bare.Run(service.Port());
    const double anchorSeconds = Since(start);
    bare.Close();

    int error = 0;
    start = Clock::now();
    ApiSession *session = Sett_Connect("bench", "bench", server.c_str(), &error);
    const double connectSeconds = Since(start);
    if (!exchanged || !session) {
      state.SkipWithError(exchanged
                              ? ("Sett_Connect failed, error " + std::to_string(error)).c_str()
                              : "the bare exchange failed");
      break;
    }
    Sett_Disconnect(session);
    state.SetIterationTime(connectSeconds);
    ours.push_back(connectSeconds * 1e3);
    anchor.push_back(anchorSeconds * 1e3);
  }
  if (ours.empty()) return;
  g_figures.connectMs = *std::min_element(ours.begin(), ours.end());
  g_figures.anchorMs = *std::min_element(anchor.begin(), anchor.end());
  g_figures.medianConnectMs = Median(ours);
  g_figures.medianAnchorMs = Median(anchor);
  g_figures.measured = true;
  state.counters["ours_ms"] = g_figures.connectMs;
  state.counters["anchor_ms"] = g_figures.anchorMs;
  state.counters["ratio"] = g_figures.connectMs / g_figures.anchorMs;
  state.counters["target"] = kTarget;
}
BENCHMARK(BM_SettConnect)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void PrintSummary() {
  qzbench::SummaryTable table({"figure", "anchor ms", "Sett_Connect ms", "ratio", "target", "met"});
  if (!g_figures.measured) {
    table.AddRow({"best", "-", "failed", "-", "<= 1.50", "no"});
  } else {
    const double best = g_figures.connectMs / g_figures.anchorMs;
    const double median = g_figures.medianConnectMs / g_figures.medianAnchorMs;
    table.AddRow({"best", qzbench::Fixed(g_figures.anchorMs, 3),
                  qzbench::Fixed(g_figures.connectMs, 3), qzbench::Fixed(best, 2), "<= 1.50",
                  best <= kTarget ? "yes" : "no"});
    table.AddRow({"median", qzbench::Fixed(g_figures.medianAnchorMs, 3),
                  qzbench::Fixed(g_figures.medianConnectMs, 3), qzbench::Fixed(median, 2), "", ""});
  }
  table.Print(
      "Sett_Connect against a bare TLS handshake plus one round trip (wall time)",
      "anchor: TCP connect, TLS handshake (no certificate check, context made once), the server "
      "version request and its reply parsed; Sett_Connect: the whole connect and logon, trusting "
      "qzsettd by its pin; the account's PBKDF2 has one iteration. Same in-process qzsettd, "
      "alternating in one loop.");
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
