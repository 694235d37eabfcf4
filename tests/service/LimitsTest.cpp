// Size limits and abuse: replies and requests over the frame limits, what a
// client may do before it logs on, connection limits and the logon back-off,
// over TLS on loopback. Several loopback source addresses stand for hosts.
#include <openssl/rand.h>

#include "ServerFixture.h"
#include "ServiceLogCapture.h"
#include "SourceClient.h"
#include "net/Frame.h"

namespace qzsettd_test {
namespace {

// Object data that deflate cannot shrink much: a property set holding one
// string of random letters.
std::string IncompressibleData(size_t letters) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string random(letters, '\0');
  EXPECT_EQ(RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), int(random.size())), 1);
  for (char &c : random) c = kAlphabet[static_cast<unsigned char>(c) & 63];
  return "<RootXML xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><Blob dt:dt=\"string\">" +
         random + "</Blob></RootXML>";
}

CPropertySetPtr LogonRequest(const std::string &user, const std::string &pass) {
  return Req().U("SiteID", 1).U("SessID", 0).U("FlagsNotif", 0).T("User", user).T("Pass", pass);
}

uint32_t Limit(const CPropertySetPtr &reply) {
  return U32(Nested(Nested(reply, "Result"), "ErrInfo"), "Limit", 0);
}

class LimitsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    qzsettd::SetServiceLogLevel(qzsettd::kSvcInfo);
  }
  void Restart() {
    m_server.Stop();
    StartServer();
  }
  ServiceLogCapture m_log;
};

TEST_F(LimitsTest, ALoneLargeReplyIsSentAndOneOverTheFrameLimitBecomesAnError) {
  m_options.connection.maxQueuedBytes = 64 * 1024;
  m_options.connection.maxReplyFrame = 1024 * 1024;
  Restart();
  auto alice = LogOn("alice", "alice-pw");
  // Over the queue's budget: alone in the queue, the reply still goes.
  const std::string data = IncompressibleData(200 * 1024);
  ASSERT_EQ(ErrCode(alice->Request(3, Req().U("Table", 5).T("Name", "big").T("Data", data))), 0u);
  CPropertySetPtr got = alice->Request(9, Req().U("Table", 5).U("ID", 1));
  ASSERT_TRUE(got) << "the reply came: " << m_log.All();
  EXPECT_EQ(Text(got, "Data"), data);

  // Over the frame limit: an error that names it, and the session goes on.
  ASSERT_EQ(
      ErrCode(alice->Request(
          3, Req().U("Table", 5).T("Name", "huge").T("Data", IncompressibleData(1536 * 1024)))),
      0u);
  for (uint16_t command : {9, 15}) {
    CPropertySetPtr refused =
        alice->Request(command, Req().U("Table", 5).U("ID", 2).U("SiteID", 0));
    ASSERT_TRUE(refused) << command;
    EXPECT_EQ(ErrCode(refused), 14u) << command;
    EXPECT_EQ(Limit(refused), 1048576u);
    EXPECT_NE(ErrMsg(refused).find("over the frame limit of 1048576 bytes"), std::string::npos)
        << ErrMsg(refused);
  }
  EXPECT_NE(m_log.Find({"Reply 10 to session", "of alice at 127.0.0.1",
                        "over the frame limit of 1048576"}),
            "")
      << m_log.All();
  EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u);
}

TEST_F(LimitsTest, ARequestOverTheLimitIsRefusedAndTheSessionGoesOn) {
  m_options.connection.maxRequestFrame = 64 * 1024;
  Restart();
  auto alice = LogOn("alice", "alice-pw");
  CPropertySetPtr refused = alice->Request(
      3, Req().U("Table", 5).T("Name", "big").T("Data", IncompressibleData(200 * 1024)));
  ASSERT_TRUE(refused);
  EXPECT_EQ(ErrCode(refused), 14u);
  EXPECT_EQ(Limit(refused), 65536u);
  EXPECT_NE(ErrMsg(refused).find("request limit of 65536 bytes"), std::string::npos)
      << ErrMsg(refused);
  EXPECT_NE(m_log.Find({"Request 3 from session", "over the request limit of 65536 bytes"}), "")
      << m_log.All();
  EXPECT_TRUE(IdList(alice->Request(15, Req().U("Table", 5).U("SiteID", 0))).empty())
      << "nothing stored";

  // Past the protocol's own limit the stream cannot go on: an answer, then
  // the connection closes.
  SourceClient raw;
  ASSERT_TRUE(raw.Connect("127.0.0.1", m_server.Port()));
  ASSERT_EQ(ErrCode(raw.Request(37, LogonRequest("bob", "bob-pw"))), 0u);
  ASSERT_TRUE(raw.WriteFrame({qz::kMsgTypeRemoteSettings, 1, 3, 0x3, 0x7FFFFFFF, 9}));
  qz::FrameHeader header;
  CPropertySetPtr reply;
  ASSERT_TRUE(raw.ReadFrame(header, reply));
  EXPECT_EQ(header.requestId, 9u);
  EXPECT_EQ(ErrCode(reply), 14u);
  EXPECT_EQ(Limit(reply), qz::kFrameMaxLength);
  EXPECT_TRUE(raw.Closed());
  EXPECT_NE(m_log.Find({"Frame of 2147483647 bytes (command 3) from session", "of bob"}), "")
      << m_log.All();
}

TEST_F(LimitsTest, BeforeLogonFramesAreSmallAndTimeIsShort) {
  m_options.connection.handshakeTimeoutSeconds = 3;
  m_options.connection.logonTimeoutSeconds = 5;
  Restart();
  // A header that claims 60 MiB and then nothing: no waiting for the rest.
  for (uint16_t flags : {0x3, 0x7}) {  // a request, and a frame posing as a reply
    SourceClient stalled;
    ASSERT_TRUE(stalled.Connect("127.0.0.2", m_server.Port()));
    ASSERT_TRUE(stalled.WriteFrame({qz::kMsgTypeRemoteSettings, 1, 37, flags, 60u << 20, 5}));
    if (flags == 0x3) {
      qz::FrameHeader header;
      CPropertySetPtr reply;
      ASSERT_TRUE(stalled.ReadFrame(header, reply))
          << "answered at once, not after the payload wait";
      EXPECT_EQ(ErrCode(reply), 14u);
      EXPECT_EQ(Limit(reply), 16384u);
      EXPECT_NE(ErrMsg(reply).find("limit before logon of 16384 bytes"), std::string::npos)
          << ErrMsg(reply);
    }
    EXPECT_TRUE(stalled.Closed()) << flags;
  }
  EXPECT_NE(m_log.Find({"Frame of 62914560 bytes (command 37) from 127.0.0.2 (not logged on)",
                        "logon limit of 16384"}),
            "")
      << m_log.All();

  // Silent after TCP, or after TLS: dropped at the deadline. A session
  // that logged on stays.
  auto alice = LogOn("alice", "alice-pw");
  SourceClient tcpOnly, tlsOnly;
  ASSERT_TRUE(tcpOnly.ConnectTcp("127.0.0.3", m_server.Port()));
  ASSERT_TRUE(tlsOnly.Connect("127.0.0.4", m_server.Port()));
  EXPECT_TRUE(tcpOnly.Closed());
  EXPECT_TRUE(tlsOnly.Closed());
  EXPECT_NE(m_log.Find({"from 127.0.0.3: no TLS handshake within 3 s"}), "") << m_log.All();
  EXPECT_NE(m_log.Find({"from 127.0.0.4: no logon within 5 s"}), "") << m_log.All();
  EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u);
}

TEST_F(LimitsTest, AHandshakeThatFailsIsLoggedWithItsReason) {
  // A client that does not trust the certificate hangs up mid-handshake.
  ServiceClient distrustful;
  EXPECT_FALSE(distrustful.Connect(m_server.Port(), std::string(64, '0')));
  EXPECT_NE(m_log.Find({"TLS handshake with 127.0.0.1 failed: ", "alert"}), "") << m_log.All();
}

TEST_F(LimitsTest, TheOldestNotLoggedOnMakeRoomSoAnAdministratorGetsIn) {
  m_options.limits.maxConnections = 6;
  m_options.limits.maxPendingPerAddress = 3;
  // The idle ones stay until they make room.
  m_options.connection.handshakeTimeoutSeconds = 600;
  m_options.connection.logonTimeoutSeconds = 600;
  Restart();
  auto alice = LogOn("alice", "alice-pw");
  SourceClient a[4], b[3];
  for (SourceClient &c : a) ASSERT_TRUE(c.ConnectTcp("127.0.0.2", m_server.Port()));
  EXPECT_TRUE(a[0].Closed()) << "a fourth from one address drops its oldest";
  for (SourceClient &c : b) ASSERT_TRUE(c.ConnectTcp("127.0.0.3", m_server.Port()));
  EXPECT_TRUE(a[1].Closed()) << "a seventh in all drops the oldest of anyone's";
  EXPECT_NE(m_log.Find({"Dropping the connection from 127.0.0.2",
                        "oldest of 3 connections from its address"}),
            "")
      << m_log.All();
  EXPECT_NE(m_log.Find({"Dropping the connection from 127.0.0.2", "while all 6 are in use"}), "")
      << m_log.All();

  SourceClient admin;
  ASSERT_TRUE(admin.Connect("127.0.0.4", m_server.Port()));
  EXPECT_EQ(ErrCode(admin.Request(37, LogonRequest("bob", "bob-pw"))), 0u);
  EXPECT_TRUE(a[2].Closed());
  EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u) << "logged-on sessions are never dropped";
  EXPECT_TRUE(Eventually([&] { return m_server.ConnectionCount() == 6; }));
}

TEST_F(LimitsTest, FailedLogonsBackOffWithoutLockingTheAdministratorOut) {
  m_options.backoff.freePerAddress = 2;
  m_options.backoff.freePerUser = 2;
  m_options.backoff.firstWindow = std::chrono::minutes(10);  // outlasts the test
  m_options.backoff.maxWindow = std::chrono::hours(1);
  Restart();
  ASSERT_TRUE(LogOn("alice", "alice-pw"));  // alice works from 127.0.0.1

  SourceClient guesser;
  ASSERT_TRUE(guesser.Connect("127.0.0.2", m_server.Port()));
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(ErrCode(guesser.Request(37, LogonRequest("alice", "guess" + std::to_string(i)))), 2u)
        << i;
  CPropertySetPtr held = guesser.Request(37, LogonRequest("alice", "alice-pw"));
  EXPECT_EQ(ErrCode(held), 15u) << "even the right password waits: nothing is checked";
  EXPECT_NE(ErrMsg(held).find("from this address; try again in 600 s"), std::string::npos)
      << ErrMsg(held);
  EXPECT_NE(m_log.Find({"Back-off: logons from 127.0.0.2 refused for 600 s after 3 failures"}), "")
      << m_log.All();
  EXPECT_NE(m_log.Find({"Logon refused for user \"alice\" from 127.0.0.2"}), "") << m_log.All();

  // The name is held back everywhere but where alice logged on before.
  SourceClient elsewhere;
  ASSERT_TRUE(elsewhere.Connect("127.0.0.3", m_server.Port()));
  CPropertySetPtr name = elsewhere.Request(37, LogonRequest("ALICE", "alice-pw"));
  EXPECT_EQ(ErrCode(name), 15u);
  EXPECT_NE(ErrMsg(name).find("for this user name"), std::string::npos) << ErrMsg(name);
  EXPECT_EQ(ErrCode(elsewhere.Request(37, LogonRequest("bob", "bob-pw"))), 0u);
  LogOn("alice", "alice-pw");  // from 127.0.0.1: expects success
}

}  // namespace
}  // namespace qzsettd_test
