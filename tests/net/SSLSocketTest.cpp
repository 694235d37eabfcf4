/*
 * Tests CQzSSLSocket against a local TestPeer: connecting and reconnecting, and the certificate
 * checks chosen by TlsClientOptions or by an application's registry key. It also covers the
 * caching of client contexts per trust setting and the handling of handshake failures, read
 * timeouts, closed peers and full-duplex traffic. Certificates come from TestPki's shared CA,
 * server, other-host and self-signed set, and the fixture writes the CA to a temporary file. The
 * registry is read from a .reg file named in QZ_REGISTRY_FILE, which the tests set and unset
 * around their use. Several tests compare open socket counts before and after to catch leaks.
 */
#include "net/SSLSocket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/LogCapture.h"
#include "common/OpenDescriptors.h"
#include "common/TempDir.h"
#include "common/TestPeer.h"
#include "net/TlsContext.h"

namespace qz {
namespace {

using qztest::PeerConnection;
using qztest::PeerFrame;
using qztest::TestPeer;
using qztest::TestPki;

// Echoes raw bytes until the client closes.
void Echo(PeerConnection &conn) {
  PeerFrame frame;
  while (conn.ReadFrame(frame)) conn.WriteFrame(frame);
}

class TlsClient : public ::testing::Test {
 protected:
  // Each test gets its own temporary directory, and caFile holds the shared CA certificate there.
  TlsClient() { caFile = dir.WriteFile("ca.pem", TestPki::Shared().caPem); }
  // Verification on, the test CA file trusted, and no pinned fingerprint.
  TlsClientOptions Trusting() const { return TlsClientOptions{true, caFile, ""}; }
  static bool Connect(CQzSSLSocket &s, const TestPeer &peer, int timeout = 5,
                      const char16_t *host = u"127.0.0.1") {
    // Connects over IPv4 to host at the peer's port. The host defaults to the loopback address, so
    // name checks run against an IP unless a case passes a DNS name.
    return s.Connect(kAddressModeIPv4, host, peer.Port(), timeout, true, false, nullptr, false);
  }
  qztest::TempDir dir;
  std::string caFile;
};

// A 24-byte frame written and echoed back through the TLS socket.
void ExpectEcho(CQzSSLSocket &s) {
  // Bytes 12-15 give the frame length as 24, equal to the array size, and the echo must return all
  // 24 bytes unchanged.
  uint8_t frame[24] = {0x11, 0, 0x7A, 0x51, 1, 0, 0, 0, 37, 0, 3, 0,
                       24,   0, 0,    0,    1, 0, 0, 0, 0,  0, 0, 0};
  ASSERT_TRUE(s.WriteAll(frame, sizeof frame));
  uint8_t back[24] = {};
  ASSERT_TRUE(s.ReadAll(back, sizeof back, 5));
  EXPECT_EQ(0, memcmp(frame, back, sizeof frame));
}

TEST_F(TlsClient, ConnectsExchangesClosesAndReconnects) {
  TestPeer peer(Echo);
  CQzSSLSocket s;
  s.SetClientOptions(Trusting());
  ASSERT_TRUE(Connect(s, peer));
  EXPECT_TRUE(s.IsSecure());
  EXPECT_EQ(s.GetPeerPort(), peer.Port());
  EXPECT_EQ(s.GetPeerAddressText(), u"127.0.0.1");
  ExpectEcho(s);
  // Zero-length reads and writes succeed on an open connection.
  EXPECT_TRUE(s.WriteAll(nullptr, 0));
  EXPECT_TRUE(s.ReadAll(nullptr, 0, 1));
  // A second Close must be harmless. After it the handle is invalid, reads and writes fail, and
  // nothing is pending.
  s.Close();
  s.Close();
  EXPECT_EQ(s.GetHandle(), kInvalidSocket);
  uint8_t byte;
  EXPECT_FALSE(s.ReadAll(&byte, 1, 1));
  EXPECT_FALSE(s.WriteAll(&byte, 1));
  EXPECT_FALSE(s.HasPendingData());
  ASSERT_TRUE(Connect(s, peer)) << "Close then Connect on the same object";
  ExpectEcho(s);
  // Two accepts show that the reconnect opened a new connection instead of reusing the closed one.
  EXPECT_EQ(peer.ConnectionsAccepted(), 2);
}

TEST_F(TlsClient, VerifiesThePeerAsConfigured) {
  const TestPki &pki = TestPki::Shared();
  using K = NetFailureKind;
  // kind: why a refused connect failed (kNone: accepted); says: what its text names.
  struct Case {
    const char *name;
    const qztest::TestCertificate *certificate;
    TlsClientOptions options;
    const char16_t *host;
    K kind;
    std::string says;
  } cases[] = {
      {"CA-signed, trusted CA file", &pki.server, Trusting(), u"127.0.0.1", K::kNone, ""},
      {"CA-signed, checked by DNS name", &pki.server, Trusting(), u"localhost", K::kNone, ""},
      {"certificate for another host", &pki.otherHost, Trusting(), u"127.0.0.1",
       K::kTlsNameMismatch, "another name"},
      {"self-signed", &pki.selfSigned, Trusting(), u"127.0.0.1", K::kTlsNotTrusted, caFile},
      {"issuer not in the system store", &pki.server, TlsClientOptions{true, "", ""}, u"127.0.0.1",
       K::kTlsNoTrust, pki.server.sha256Hex},
      {"self-signed but pinned", &pki.selfSigned,
       TlsClientOptions{true, "", pki.selfSigned.sha256Hex}, u"127.0.0.1", K::kNone, ""},
      {"other host but pinned", &pki.otherHost, TlsClientOptions{true, "", pki.otherHost.sha256Hex},
       u"127.0.0.1", K::kNone, ""},
      {"pin of another certificate", &pki.selfSigned,
       TlsClientOptions{true, "", pki.server.sha256Hex}, u"127.0.0.1", K::kTlsPinMismatch,
       pki.selfSigned.sha256Hex},
      {"pin of another certificate, trusted by the CA file", &pki.server,
       TlsClientOptions{true, caFile, pki.selfSigned.sha256Hex}, u"127.0.0.1", K::kNone, ""},
      {"pinned, for another host, beside a CA file", &pki.otherHost,
       TlsClientOptions{true, caFile, pki.otherHost.sha256Hex}, u"127.0.0.1", K::kNone, ""},
      {"checking off", &pki.selfSigned, TlsClientOptions{false, "", ""}, u"127.0.0.1", K::kNone,
       ""},
      {"missing CA file", &pki.server, TlsClientOptions{true, dir.Path() + "/none.pem", ""},
       u"127.0.0.1", K::kTlsTrustFile, dir.Path() + "/none.pem"},
  };
  // A matching pin accepts a certificate whatever its issuer or name. A wrong pin fails only when
  // nothing else trusts the certificate: with the CA file also set, a CA-signed server passes
  // despite it.
  for (const Case &c : cases) {
    qztest::LogCapture log;
    const int before = qztest::OpenSocketCount();
    {
      TestPeer peer(Echo, TestPeer::Options{TestPeer::Mode::kTls, c.certificate});
      CQzSSLSocket s;
      s.SetClientOptions(c.options);
      const bool accepted = c.kind == K::kNone;
      ASSERT_EQ(Connect(s, peer, 5, c.host), accepted) << c.name;
      // The failure detail must contain says. That is the CA file path for a self-signed peer, the
      // presented certificate's fingerprint when no trust is configured or the pin differs, and
      // the missing path for an unreadable CA file. An empty says always matches.
      EXPECT_EQ(s.ConnectFailure().kind, c.kind) << c.name << ": " << s.ConnectFailure().detail;
      EXPECT_NE(s.ConnectFailure().detail.find(c.says), std::string::npos)
          << c.name << ": " << s.ConnectFailure().detail;
      if (accepted) {
        ExpectEcho(s);
      } else {
        // A refused connect must not keep a half-open socket.
        EXPECT_EQ(s.GetHandle(), kInvalidSocket) << c.name;
        const std::string text = log.Text();
        EXPECT_TRUE(text.find("rejected") != std::string::npos ||
                    text.find("Failed to load TLS trust file") != std::string::npos)
            << c.name << ": the log says why\n"
            << text;
      }
      // Turning verification off is logged exactly once per connect.
      if (!c.options.verify) {
        EXPECT_EQ(log.Count("TlsVerify 0"), 1) << c.name;
      }
    }
    // Counted after the peer and the socket are destroyed, so neither side may leak a descriptor.
    EXPECT_EQ(qztest::OpenSocketCount(), before) << c.name << ": no socket left open";
  }
}

TEST_F(TlsClient, ReadsTrustSettingsFromTheApplicationKey) {
  const TestPki &pki = TestPki::Shared();
  struct Case {
    const char *name;
    std::string values;
    const qztest::TestCertificate *certificate;
    bool accepted;
  } cases[] = {
      {"CA file", "\"TlsCAFile\"=\"" + caFile + "\"\r\n", &pki.server, true},
      {"pin", "\"TlsPinSHA256\"=\"" + pki.selfSigned.sha256Hex + "\"\r\n", &pki.selfSigned, true},
      {"checking off", "\"TlsVerify\"=dword:00000000\r\n", &pki.selfSigned, true},
      {"nothing set: system store", "", &pki.selfSigned, false},
  };
  for (const Case &c : cases) {
    // Each case rewrites the same file with only its own values under the application's key, so no
    // setting carries over from the case before.
    const std::string reg = dir.WriteFile("registry.reg",
                                          "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\NetTest]\r\n" +
                                              c.values);
    setenv("QZ_REGISTRY_FILE", reg.c_str(), 1);
    {
      TestPeer peer(Echo, TestPeer::Options{TestPeer::Mode::kTls, c.certificate});
      CQzSSLSocket s;
      // SetApplicationName makes the socket take its trust from the NetTest key instead of from
      // SetClientOptions. With nothing set, the self-signed certificate is refused.
      s.SetApplicationName("NetTest");
      EXPECT_EQ(Connect(s, peer), c.accepted) << c.name;
    }
    unsetenv("QZ_REGISTRY_FILE");
  }
}

// One context per trust configuration, shared by every connect with it and
// made again only after the next start-up (LoadClientTrust).
TEST_F(TlsClient, AContextIsMadeOncePerTrustAndSharedUntilTheNextStartUp) {
  const TlsClientOptions pinned{true, "", TestPki::Shared().selfSigned.sha256Hex};
  // ClientContext returns a shared pointer, and holding first keeps that context alive for the
  // comparisons below.
  const auto first = ClientContext(pinned);
  ASSERT_TRUE(first);
  std::vector<std::thread> threads;
  std::vector<const TlsClientContext *> seen(8);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = ClientContext(pinned).get(); });
  for (std::thread &t : threads) t.join();
  for (const TlsClientContext *context : seen) EXPECT_EQ(first.get(), context);
  EXPECT_NE(first.get(), ClientContext(Trusting()).get()) << "another trust, another context";

  // LoadClientTrust counts as a start-up. The next lookup with the same options makes a new
  // context, while first stays valid for whoever holds it.
  LoadClientTrust("NetTest");
  const auto again = ClientContext(pinned);
  EXPECT_NE(first.get(), again.get());
  TestPeer peer(Echo, TestPeer::Options{TestPeer::Mode::kTls, &TestPki::Shared().selfSigned});
  CQzSSLSocket s;
  s.SetClientOptions(pinned);
  ASSERT_TRUE(Connect(s, peer)) << "an earlier context still serves whoever holds it";
  ExpectEcho(s);
}

// The registry is read at start-up and again only when its file changed:
// a file that keeps its size and (settled) time is not read again.
TEST_F(TlsClient, TheTrustIsReadOnceUntilItsFileChanges) {
  using Clock = std::filesystem::file_time_type::clock;
  // Writes a pin under the NetTest key and then forces the file's modification time, so the test
  // controls both the size and the time the cache compares.
  const auto write = [&](const std::string &pin, Clock::time_point modified) {
    const std::string reg = dir.WriteFile("trust.reg",
                                          "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\NetTest]\r\n"
                                          "\"TlsPinSHA256\"=\"" +
                                              pin + "\"\r\n");
    std::filesystem::last_write_time(reg, modified);
    return reg;
  };
  // Every pin is 64 characters, so each rewrite keeps the file size and only the time can reveal a
  // change.
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  // A time well in the past counts as settled, so an equal time is taken to mean an unchanged
  // file.
  const Clock::time_point settled = Clock::now() - std::chrono::seconds(100);
  setenv("QZ_REGISTRY_FILE", write(a, settled).c_str(), 1);
  LoadClientTrust("NetTest");
  EXPECT_EQ(a, ClientTrust("NetTest").pinSha256);
  write(b, settled);  // same size, same time: not seen, so not read
  EXPECT_EQ(a, ClientTrust("NetTest").pinSha256);
  write(b, settled + std::chrono::seconds(10));
  EXPECT_EQ(b, ClientTrust("NetTest").pinSha256) << "another time: read again";
  const Clock::time_point recent = Clock::now();
  write(c, recent);
  EXPECT_EQ(c, ClientTrust("NetTest").pinSha256);
  write(a, recent);  // within the last second a timestamp may not tell: read again
  EXPECT_EQ(a, ClientTrust("NetTest").pinSha256);
  write(b, settled);
  // This start-up reads b. Rewriting c afterwards with the same size and settled time goes
  // unnoticed.
  LoadClientTrust("NetTest");
  write(c, settled);
  EXPECT_EQ(b, ClientTrust("NetTest").pinSha256) << "read at the start-up, not since";
  const std::string other = dir.WriteFile("other.reg", "Windows Registry Editor Version 5.00\r\n");
  // Pointing at another path forces a fresh read even though the old file did not change. The new
  // file has no pin, so none is returned.
  setenv("QZ_REGISTRY_FILE", other.c_str(), 1);
  EXPECT_EQ("", ClientTrust("NetTest").pinSha256) << "another file: read again";
  unsetenv("QZ_REGISTRY_FILE");
}

// A peer that closes mid-handshake or answers in plain text fails as kTlsHandshake, and a silent
// one fails as kTimedOut with the short timeout of 1. In every mode the socket is released.
TEST_F(TlsClient, HandshakeFailuresLeaveNoSocket) {
  struct Case {
    TestPeer::Mode mode;
    const char *logged;
    NetFailureKind kind;
  } cases[] = {
      {TestPeer::Mode::kCloseDuringHandshake, "ssl connect error!", NetFailureKind::kTlsHandshake},
      {TestPeer::Mode::kSilent, "handshake timed out", NetFailureKind::kTimedOut},
      {TestPeer::Mode::kPlain, "ssl connect error!", NetFailureKind::kTlsHandshake}};
  for (const Case &c : cases) {
    qztest::LogCapture log;
    const int before = qztest::OpenSocketCount();
    {
      TestPeer peer([](PeerConnection &conn) { conn.WriteRaw("HTTP/1.0 400\r\n\r\n", 17); },
                    TestPeer::Options{c.mode, nullptr});
      CQzSSLSocket s;
      s.SetClientOptions(Trusting());
      EXPECT_FALSE(Connect(s, peer, 1));
      EXPECT_EQ(s.GetHandle(), kInvalidSocket);
      EXPECT_EQ(s.ConnectFailure().kind, c.kind) << c.logged << ": " << s.ConnectFailure().detail;
      EXPECT_GE(log.Count(c.logged), 1) << log.Text();
    }
    EXPECT_EQ(qztest::OpenSocketCount(), before) << c.logged;
  }
}

TEST_F(TlsClient, ReadTimeOutSetsETimeAndPartialRecordsStayPending) {
  TestPeer peer([](PeerConnection &conn) {
    PeerFrame frame;
    if (!conn.ReadFrame(frame)) return;
    std::vector<uint8_t> record(100, 7);
    conn.WriteRaw(record.data(), record.size());  // one TLS record
    conn.WaitForClose();
  });
  CQzSSLSocket s;
  s.SetClientOptions(Trusting());
  ASSERT_TRUE(Connect(s, peer));
  uint8_t buf[100];
  errno = 0;
  // Nothing is sent before the request, so the read times out and reports it through errno as
  // ETIME.
  EXPECT_FALSE(s.ReadAll(buf, 4, 1));
  EXPECT_EQ(errno, ETIME);

  // A 20-byte frame whose length field is 20; the peer answers it with its 100-byte record.
  uint8_t request[20] = {0x11, 0, 0x7A, 0x51, 1, 0, 0, 0, 37, 0, 3, 0, 20, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_TRUE(s.WriteAll(request, sizeof request));
  ASSERT_TRUE(s.ReadAll(buf, 10, 5));
  // A TLS record is decrypted whole, so the other 90 bytes wait in the TLS layer and
  // HasPendingData reports them although the socket has nothing new.
  EXPECT_TRUE(s.HasPendingData());
  ASSERT_TRUE(s.ReadAll(buf + 10, 90, 5));
  EXPECT_FALSE(s.HasPendingData());
  EXPECT_EQ(buf[99], 7);
}

TEST_F(TlsClient, WritingToAClosedPeerRaisesNoSignal) {
  // Static so that the captureless handler lambda, which converts to a plain function pointer, can
  // reach it.
  static std::atomic<int> sigpipes{0};
  struct sigaction counting {
  }, previous{};
  counting.sa_handler = [](int) { ++sigpipes; };
  sigaction(SIGPIPE, &counting, &previous);
  {
    TestPeer peer([](PeerConnection &) {});  // closes right after the handshake
    CQzSSLSocket s;
    s.SetClientOptions(Trusting());
    ASSERT_TRUE(Connect(s, peer));
    std::vector<uint8_t> data(64 * 1024, 1);
    bool failed = false;
    // Writes 64 KiB up to 200 times, about 12.5 MiB in all, so a write still fails after send
    // buffers have absorbed the first chunks.
    for (int i = 0; i < 200 && !failed; ++i) failed = !s.WriteAll(data.data(), data.size());
    EXPECT_TRUE(failed);
  }
  sigaction(SIGPIPE, &previous, nullptr);
  // Checked after the previous handler is restored; a zero count shows the failed writes raised no
  // SIGPIPE.
  EXPECT_EQ(sigpipes.load(), 0);
}

TEST_F(TlsClient, ServerSideAcceptsAndRunsFullDuplex) {
  TlsServerContext context;
  ASSERT_TRUE(context.UsePem(TestPki::Shared().server.certPem, TestPki::Shared().server.keyPem));
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind picks a free port, and getsockname then reads it back for the
  // client.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);

  // 4 MiB each way is more than socket buffers hold, so each side must read while it writes or
  // both would block.
  constexpr size_t kBytes = 4 << 20;
  CQzSSLSocket server;
  std::thread serverThread([&] {
    // Accept takes the descriptor already returned by accept and runs the server side of the
    // handshake with the given timeout.
    ASSERT_TRUE(server.Accept(accept(listener, nullptr, nullptr), context.Get(), 5));
    // Read and write at once on one connection, as the channel does.
    std::thread writer([&] {
      std::vector<uint8_t> out(kBytes, 0x33);
      EXPECT_TRUE(server.WriteAll(out.data(), out.size()));
    });
    std::vector<uint8_t> in(kBytes);
    EXPECT_TRUE(server.ReadAll(in.data(), in.size(), 10));
    EXPECT_EQ(in.back(), 0x44);
    writer.join();
  });
  CQzSSLSocket client;
  client.SetClientOptions(Trusting());
  ASSERT_TRUE(client.Connect(kAddressModeIPv4, u"127.0.0.1", ntohs(a.sin_port), 5, true, false,
                             nullptr, false));
  std::thread writer([&] {
    std::vector<uint8_t> out(kBytes, 0x44);
    EXPECT_TRUE(client.WriteAll(out.data(), out.size()));
  });
  std::vector<uint8_t> in(kBytes);
  EXPECT_TRUE(client.ReadAll(in.data(), in.size(), 10));
  // The first byte here and the last byte on the server side show that each direction carried its
  // own pattern.
  EXPECT_EQ(in.front(), 0x33);
  writer.join();
  serverThread.join();
  client.Close();
  server.Close();
  close(listener);
}

}  // namespace
}  // namespace qz
