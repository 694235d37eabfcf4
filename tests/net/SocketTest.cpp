/*
 * Tests the socket helpers against real loopback connections. Listener opens a kernel-chosen IPv4
 * port and Loopback builds candidate addresses for it, including ports on which a RefusingPort
 * listens. The tests cover text and address conversion, trying candidates in order, address modes,
 * failure reporting, timeouts and cancellation, and the read and write paths of CQzSocket. Several
 * tests compare open socket counts and captured log text before and after a call, to show that
 * failed attempts close their sockets and log each step.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/LogCapture.h"
#include "common/OpenDescriptors.h"
#include "common/TestPeer.h"
#include "net/SocketRoutines.h"
#include "platform/TextConv.h"

namespace qz {
namespace {

using qztest::RefusingPort;

// A listening socket on 127.0.0.1 with a given backlog; accept() on demand.
class Listener {
 public:
  // The zeroed address leaves the port at 0, so bind takes a free port and getsockname reads back
  // the port the kernel picked.
  explicit Listener(int backlog = 16) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    EXPECT_EQ(listen(m_fd, backlog), 0);
    getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  ~Listener() { close(m_fd); }
  uint16_t Port() const { return m_port; }
  // Each accepted socket leaves the backlog; tests that connect repeatedly accept and close each
  // one to keep the queue from filling.
  int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

// The port goes in network byte order, and length covers only an IPv4 address, for example port
// 4711 as htons(4711).
SocketCandidate Loopback(uint16_t port) {
  SocketCandidate c;
  auto *sin = reinterpret_cast<sockaddr_in *>(&c.address);
  sin->sin_family = AF_INET;
  sin->sin_port = htons(port);
  sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  c.length = sizeof(sockaddr_in);
  return c;
}

// The cases expect all-zero and all-ones addresses, short forms, leading zeros, names, IPv6 text
// and the empty string to be rejected; only plain dotted quads pass.
TEST(SocketRoutines, IsCanonicalIPv4) {
  struct Case {
    const char16_t *text;
    bool canonical;
  } cases[] = {{u"127.0.0.1", true},  {u"10.1.2.3", true},
               {u"0.0.0.0", false},   {u"255.255.255.255", false},
               {u"127.1", false},     {u"1.2.3.04", false},
               {u"010.0.0.1", false}, {u"localhost", false},
               {u"::1", false},       {u"", false}};
  for (const Case &c : cases)
    EXPECT_EQ(IsCanonicalIPv4(c.text), c.canonical) << Utf16ToUtf8(c.text);
}

// TextToAddress is expected to return 1 on success and -1 when the text does not match the family,
// such as an IPv6 literal under AF_INET or the short form 127.1.
TEST(SocketRoutines, AddressTextRoundTrips) {
  uint8_t v4[4];
  ASSERT_EQ(TextToAddress(AF_INET, u"127.0.0.1", v4), 1);
  EXPECT_EQ(v4[0], 127);
  EXPECT_EQ(v4[3], 1);
  EXPECT_EQ(TextToAddress(AF_INET, u"::1", v4), -1);
  EXPECT_EQ(TextToAddress(AF_INET, u"127.1", v4), -1);
  uint8_t v6[16];
  ASSERT_EQ(TextToAddress(23, u"fe80::1", v6), 1) << "the Windows family number is understood";
  EXPECT_EQ(v6[0], 0xfe);
  EXPECT_EQ(v6[15], 1);
  EXPECT_EQ(TextToAddress(AF_INET6, u"1.2.3.4", v6), -1);

  sockaddr_in6 sin6{};
  sin6.sin6_family = AF_INET6;
  std::copy(v6, v6 + 16, sin6.sin6_addr.s6_addr);
  EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr *>(&sin6)), u"fe80::1");
  SocketCandidate c = Loopback(1);
  EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr *>(&c.address)), u"127.0.0.1");
}

TEST(SocketRoutines, RefusedCandidatesAreSkippedAndLeaveNoDescriptor) {
  qztest::LogCapture log;
  RefusingPort first, second;
  Listener listener;
  // The count is taken after the listeners exist, so any extra socket afterwards comes from
  // ConnectCandidates.
  const int before = qztest::OpenSocketCount();
  const std::vector<SocketCandidate> candidates = {Loopback(first.Port()), Loopback(second.Port()),
                                                   Loopback(listener.Port())};
  // The name and port passed here appear only in the log text, since the log expects
  // three.test:4711 while the real ports differ.
  SocketHandle s = ConnectCandidates(candidates, "three.test", 4711, 5, nullptr, false);
  ASSERT_NE(s, kInvalidSocket);
  EXPECT_EQ(qztest::OpenSocketCount(), before + 1) << "only the connected socket is open";
  close(s);
  EXPECT_EQ(log.Count("Failed: to connect to three.test:4711 (10061)"), 2) << log.Text();
  EXPECT_EQ(log.Count("Connected to three.test:4711"), 1);
  // One "Connecting" line per candidate: two refused, then the listener.
  EXPECT_EQ(log.Count("Connecting to 127.0.0.1"), 3);

  const std::vector<SocketCandidate> refused = {Loopback(first.Port()), Loopback(second.Port())};
  // When every candidate is refused, the result is kInvalidSocket and no socket from the attempts
  // stays open.
  EXPECT_EQ(ConnectCandidates(refused, "two.test", 1, 5, nullptr, false), kInvalidSocket);
  EXPECT_EQ(qztest::OpenSocketCount(), before);
}

TEST(SocketRoutines, AddressModes) {
  Listener listener;
  struct Case {
    int mode;
    const char16_t *host;
    bool connects;
  } cases[] = {{kAddressModeIPv4, u"127.0.0.1", true},
               {kAddressModeEither, u"127.0.0.1", true},
               {kAddressModeIPv6, u"127.0.0.1", false},
               {kAddressModeIPv4, u"::1", false},
               {3, u"127.0.0.1", false},
               {-1, u"127.0.0.1", false}};
  for (const Case &c : cases) {
    CQzSocket s;
    EXPECT_EQ(s.Connect(c.mode, c.host, listener.Port(), 5, true, false, nullptr, false),
              c.connects)
        << c.mode << " " << Utf16ToUtf8(c.host);
    if (c.connects) {
      EXPECT_EQ(s.GetPeerAddressText(), u"127.0.0.1");
      EXPECT_EQ(s.GetPeerPort(), listener.Port());
      EXPECT_EQ(s.GetLocalFamily(), AF_INET);
      // GetPeerAddress is compared with htonl, so it returns the address in network byte order.
      EXPECT_EQ(s.GetPeerAddress(), htonl(INADDR_LOOPBACK));
      int accepted = listener.Accept();
      close(accepted);
    }
  }
}

TEST(SocketRoutines, EitherModeFallsBackFromIPv6ToIPv4ForAName) {
  qztest::LogCapture log;
  Listener listener;  // IPv4 only: an IPv6 attempt, if localhost has one, is refused
  CQzSocket s;
  ASSERT_TRUE(
      s.Connect(kAddressModeEither, u"localhost", listener.Port(), 5, true, false, nullptr, false));
  EXPECT_EQ(s.GetLocalFamily(), AF_INET);
  EXPECT_EQ(log.Count("Connecting to 127.0.0.1"), 1) << log.Text();
  close(listener.Accept());
}

TEST(SocketRoutines, IPv6Loopback) {
  const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t len = sizeof a;
  // Hosts without IPv6 loopback skip the test instead of failing it.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  qztest::LogCapture log;
  for (int mode : {kAddressModeIPv6, kAddressModeEither}) {
    CQzSocket s;
    ASSERT_TRUE(s.Connect(mode, u"::1", ntohs(a.sin6_port), 5, true, false, nullptr, false))
        << mode;
    int family = 0;
    EXPECT_EQ(s.GetPeerAddressText(&family), u"::1");
    EXPECT_EQ(family, AF_INET6);
    // An IPv6 peer yields 0 from GetPeerAddress.
    EXPECT_EQ(s.GetPeerAddress(), 0u) << "no IPv4 address to give";
    close(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
  }
  EXPECT_EQ(log.Count("Connecting to ::1"), 2) << log.Text();
  close(fd);
}

TEST(SocketRoutines, UnresolvableHostFails) {
  qztest::LogCapture log;
  CQzSocket s;
  EXPECT_FALSE(
      s.Connect(kAddressModeIPv4, u"no-such-host.invalid", 1, 1, true, false, nullptr, false));
  EXPECT_EQ(log.Count("Unable to resolve server: no-such-host.invalid"), 1) << log.Text();
}

TEST(SocketRoutines, ConnectFailuresNameTheirCause) {
  RefusingPort refusing;
  Listener listener;
  struct Case {
    const char16_t *host;
    uint16_t port;
    NetFailureKind kind;
    const char *says;
  } cases[] = {
      {u"no-such-host.invalid", 1, NetFailureKind::kNameNotResolved, "not resolved"},
      {u"127.0.0.1", refusing.Port(), NetFailureKind::kRefused, "refused by 127.0.0.1"},
      {u"127.0.0.1", listener.Port(), NetFailureKind::kNone, ""},
  };
  for (const Case &c : cases) {
    CQzSocket s;
    EXPECT_EQ(s.Connect(kAddressModeIPv4, c.host, c.port, 2, true, false, nullptr, false),
              c.kind == NetFailureKind::kNone);
    EXPECT_EQ(s.ConnectFailure().kind, c.kind) << Utf16ToUtf8(c.host);
    // For kNone the expected text is empty, and find of an empty string returns 0, so only the
    // kind is checked in that case.
    EXPECT_NE(s.ConnectFailure().detail.find(c.says), std::string::npos)
        << s.ConnectFailure().detail;
  }
}

TEST(SocketRoutines, SilentPeerTimesOutWith10060) {
  qztest::LogCapture log;
  // A full accept queue drops further connection attempts without an answer.
  Listener listener(0);
  std::vector<SocketCandidate> one = {Loopback(listener.Port())};
  std::vector<SocketHandle> fillers;
  bool timedOut = false;
  NetFailure why;
  for (int i = 0; i < 8 && !timedOut; ++i) {
    SocketHandle s = ConnectCandidates(one, "silent", listener.Port(), 1, nullptr, false, &why);
    if (s == kInvalidSocket)
      timedOut = true;
    else
      fillers.push_back(s);
  }
  for (SocketHandle f : fillers) close(f);
  ASSERT_TRUE(timedOut) << "the backlog never filled";
  EXPECT_EQ(why.kind, NetFailureKind::kTimedOut) << why.detail;
  // The timeout argument of 1 shows up as "within 1 s", so the fourth argument is in seconds.
  EXPECT_NE(why.detail.find("within 1 s"), std::string::npos) << why.detail;
  EXPECT_EQ(
      log.Count("Failed: to connect to silent:" + std::to_string(listener.Port()) + " (10060)"), 1)
      << log.Text();
}

TEST(SocketRoutines, CancelSlotAbandonsAConnectAtOnce) {
  Listener listener(0);
  std::vector<SocketHandle> fillers;
  std::vector<SocketCandidate> one = {Loopback(listener.Port())};
  // Fill the backlog so that the next connect hangs.
  for (int i = 0; i < 4; ++i) {
    SocketHandle s = ConnectCandidates(one, "filler", listener.Port(), 1, nullptr, false);
    if (s == kInvalidSocket) break;
    fillers.push_back(s);
  }
  const int before = qztest::OpenSocketCount();
  CancelSlot slot{kInvalidSocket};
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done && slot.load() == kInvalidSocket) std::this_thread::yield();
    CancelConnect(slot);
  });
  const auto start = std::chrono::steady_clock::now();
  // The 30-second timeout against the 20-second bound below shows that the cancel, and not the
  // timeout, ended the attempt; the equal socket count shows the cancelled socket was closed.
  SocketHandle s = ConnectCandidates(one, "hang", listener.Port(), 30, &slot, false);
  done = true;
  canceller.join();
  EXPECT_EQ(s, kInvalidSocket);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(qztest::OpenSocketCount(), before);
  for (SocketHandle f : fillers) close(f);
}

class ConnectedPair : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client.Connect(kAddressModeIPv4, u"127.0.0.1", listener.Port(), 5, true, false,
                               nullptr, false));
    server = listener.Accept();
    ASSERT_GE(server, 0);
  }
  void TearDown() override {
    // Tests that close the server themselves set it to -1 so it is not closed twice.
    if (server >= 0) close(server);
  }
  Listener listener;
  CQzSocket client;
  int server = -1;
};

TEST_F(ConnectedPair, ReadTimeOutSetsETime) {
  ASSERT_EQ(send(server, "12345678", 8, 0), 8);
  char buf[20];
  errno = 0;
  const auto start = std::chrono::steady_clock::now();
  // Only 8 of the 20 requested bytes arrive, so ReadAll waits out its 1-second timeout; the 900 ms
  // lower bound allows for clock slack.
  EXPECT_FALSE(client.ReadAll(buf, sizeof buf, 1));
  EXPECT_EQ(errno, ETIME);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(ConnectedPair, PeerCloseFailsTheRead) {
  qztest::LogCapture log;
  ASSERT_EQ(send(server, "12345678", 8, 0), 8);
  close(server);
  server = -1;
  char buf[20];
  EXPECT_FALSE(client.ReadAll(buf, sizeof buf, 5));
  // An orderly close must be told apart from a timeout, so errno is anything but ETIME.
  EXPECT_NE(errno, ETIME);
  EXPECT_EQ(log.Count("Failed: to read from socket closed by peer"), 1) << log.Text();
}

TEST_F(ConnectedPair, ExactReadsAndWritesAndZeroLengths) {
  EXPECT_TRUE(client.WriteAll("", 0));
  // A zero length succeeds without touching the buffer, even a null one.
  EXPECT_TRUE(client.ReadAll(nullptr, 0, 1));
  std::vector<uint8_t> big(1 << 20, 0x5A);
  // The reader drains concurrently, because 1 MiB can exceed the socket buffers and WriteAll would
  // otherwise block; the pong then checks reading after a large write.
  std::thread reader([&] {
    std::vector<uint8_t> got(big.size());
    size_t have = 0;
    while (have < got.size()) {
      ssize_t n = recv(server, got.data() + have, got.size() - have, 0);
      if (n <= 0) break;
      have += size_t(n);
    }
    EXPECT_EQ(got, big);
    send(server, "pong", 4, 0);
  });
  EXPECT_TRUE(client.WriteAll(big.data(), big.size()));
  char pong[4];
  EXPECT_TRUE(client.ReadAll(pong, 4, 5));
  reader.join();
  EXPECT_EQ(std::string(pong, 4), "pong");
}

TEST_F(ConnectedPair, WritingToAClosedPeerRaisesNoSignal) {
  // Static, because the handler is a capture-free lambda converted to a function pointer.
  static std::atomic<int> sigpipes{0};
  struct sigaction counting {
  }, previous{};
  counting.sa_handler = [](int) { ++sigpipes; };
  sigaction(SIGPIPE, &counting, &previous);
  close(server);
  server = -1;
  std::vector<uint8_t> data(256 * 1024, 1);
  bool failed = false;
  // Early writes may still succeed into the send buffer before the peer's reset arrives, so the
  // loop writes up to 50 times 256 KiB until one fails.
  for (int i = 0; i < 50 && !failed; ++i) failed = !client.WriteAll(data.data(), data.size());
  // The previous handler is restored before the checks, so a failed expectation cannot leave the
  // counting handler installed.
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(sigpipes.load(), 0);
}

TEST(Socket, CloseIsHarmlessAndResetsTheTimeOut) {
  CQzSocket s;
  s.Close();
  s.Close();
  EXPECT_EQ(s.GetHandle(), kInvalidSocket);
  // -1 means no receive timeout is in force.
  EXPECT_EQ(s.ReceiveTimeoutInForce(), -1);
  char c;
  EXPECT_FALSE(s.ReadAll(&c, 1, 1));
  EXPECT_FALSE(s.WriteAll(&c, 1));
  EXPECT_EQ(s.GetPeerPort(), 0);
  EXPECT_EQ(s.GetPeerAddressText(), u"");
}

TEST_F(ConnectedPair, ReceiveRemembersItsTimeOut) {
  char c;
  // With no data waiting, Receive returns -1 after 1 second and records 1 as the timeout in force;
  // Close resets it to -1.
  EXPECT_EQ(client.Receive(&c, 1, 1), -1);
  EXPECT_EQ(client.ReceiveTimeoutInForce(), 1);
  send(server, "x", 1, 0);
  EXPECT_EQ(client.Receive(&c, 1, 1), 1);
  client.Close();
  EXPECT_EQ(client.ReceiveTimeoutInForce(), -1);
}

}  // namespace
}  // namespace qz
