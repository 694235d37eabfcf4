// Every way a session can fail without an answer from the service gives its
// own error code and a record whose "Msg" names the cause.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "client/SettingsSession.h"
#include "common/TempDir.h"
#include "common/TestCertificates.h"
#include "common/TestPeer.h"
#include "platform/TextConv.h"
#include "net/PropertySetPayload.h"

using namespace PropertySets;
using qz::client::CSettObj;
using qz::client::IdList;
using qz::client::SettingsSession;
using qztest::PeerConnection;
using qztest::PeerFrame;
using qztest::RefusingPort;
using qztest::Result;
using qztest::TestPeer;
using qztest::TestPki;
using Clock = std::chrono::steady_clock;

namespace {

std::string Msg(const SettingsSession &s) {
  const CPropertyValue *msg = s.ErrorRecord() ? s.ErrorRecord()->Find("Msg") : nullptr;
  return msg ? qz::Utf16ToUtf8(msg->Wide()) : std::string();
}

uint64_t Limit(const SettingsSession &s) {
  const CPropertyValue *limit = s.ErrorRecord() ? s.ErrorRecord()->Find("Limit") : nullptr;
  return limit ? limit->Integer() : 0;
}

std::u16string At(uint16_t port) { return u"127.0.0.1:" + qz::Utf8ToUtf16(std::to_string(port)); }

class SessionFailures : public ::testing::Test {
 protected:
  // Every test starts with a registry that trusts the shared test CA file; tests that need other
  // trust call Trust again and replace it.
  void SetUp() override {
    Trust("\"TlsCAFile\"=\"" + m_dir.WriteFile("ca.pem", TestPki::Shared().caPem) + "\"\r\n");
  }
  // Clears the variable so a registry file in this test's temporary directory is not picked up by
  // later tests.
  void TearDown() override { unsetenv("QZ_REGISTRY_FILE"); }

  // The values under the library's key that say whom to trust.
  void Trust(const std::string &values) {
    const std::string reg = m_dir.WriteFile("registry.reg",
                                            "Windows Registry Editor Version 5.00\r\n\r\n"
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n" +
                                                values);
    // The last argument 1 makes setenv replace any earlier value, so the newest file written by
    // Trust is the one in effect.
    setenv("QZ_REGISTRY_FILE", reg.c_str(), 1);
  }

  // A peer that accepts the logon and then runs the rest of the script.
  static TestPeer::Handler AfterLogon(std::function<void(PeerConnection &)> rest) {
    // The handler holds its own copy of rest, so it can still run it after AfterLogon has
    // returned.
    return [rest](PeerConnection &conn) {
      PeerFrame logon;
      // If the client closes before sending a logon, the handler ends without running the rest of
      // the script.
      if (!conn.ReadFrame(logon)) return;
      // The logon is answered with a success result carrying a session id, and only then does the
      // script go on, so rest never sees the logon frame.
      CPropertySetPtr ok = Result(0);
      ok->SetUInt32("SessID", 5);
      conn.WriteFrame(qztest::MakeReply(logon, ok));
      rest(conn);
    };
  }

  static void LogOn(SettingsSession &s, const TestPeer &peer) {
    // ASSERT_TRUE in this void helper returns only from LogOn, not from the test, so a failed
    // connect or logon still lets the calling test run on.
    ASSERT_TRUE(s.ConnectToService(At(peer.Port())));
    ASSERT_TRUE(s.Logon({u"admin", u"secret"}));
  }

  // Answers every request with an empty success.
  static void AnswerAll(PeerConnection &conn) {
    // Loops until ReadFrame fails, e.g. when the client closes, replying with an empty success to
    // each frame whatever its command.
    PeerFrame f;
    while (conn.ReadFrame(f, -1)) conn.WriteFrame(qztest::MakeReply(f, Result(0)));
  }

  // Holds the CA file and the registry file of the current test.
  qztest::TempDir m_dir;
};

}  // namespace

TEST_F(SessionFailures, ConnectFailuresNameTheirCause) {
  const TestPki &pki = TestPki::Shared();
  RefusingPort refusing;
  // Written under the same name as in SetUp so cases can name its path in their own registry
  // values.
  const std::string caFile = m_dir.WriteFile("ca.pem", pki.caPem);
  struct Case {
    const char *cause;
    std::string trust;                           // registry values
    const qztest::TestCertificate *certificate;  // null: no peer
    TestPeer::Mode mode;
    std::u16string server;  // empty: the peer's address
    int code;
    const char *says;
  } cases[] = {
      {"port not a number", "", nullptr, TestPeer::Mode::kTls, u"127.0.0.1:http",
       qz::client::kErrBadAddress, "not a service address"},
      {"port 0", "", nullptr, TestPeer::Mode::kTls, u"127.0.0.1:0", qz::client::kErrBadAddress,
       "port from 1 to 65535"},
      {"port too large", "", nullptr, TestPeer::Mode::kTls, u"127.0.0.1:70000",
       qz::client::kErrBadAddress, "not a service address"},
      {"name not resolved", "", nullptr, TestPeer::Mode::kTls, u"no-such-host.invalid",
       qz::client::kErrNameNotResolved, "not resolved"},
      {"refused", "", nullptr, TestPeer::Mode::kTls, At(refusing.Port()),
       qz::client::kErrConnectRefused, "refused"},
      {"no trust configured", "", &pki.server, TestPeer::Mode::kTls, u"",
       qz::client::kErrTlsNoTrust, "no trust is configured"},
      {"not trusted by the CA file", "\"TlsCAFile\"=\"" + caFile + "\"\r\n", &pki.selfSigned,
       TestPeer::Mode::kTls, u"", qz::client::kErrTlsNotTrusted, "not trusted by \"TlsCAFile\""},
      {"pin mismatch", "\"TlsPinSHA256\"=\"" + pki.server.sha256Hex + "\"\r\n", &pki.selfSigned,
       TestPeer::Mode::kTls, u"", qz::client::kErrTlsPinMismatch,
       "does not match \"TlsPinSHA256\""},
      {"name mismatch", "\"TlsCAFile\"=\"" + caFile + "\"\r\n", &pki.otherHost,
       TestPeer::Mode::kTls, u"", qz::client::kErrTlsNameMismatch, "another name"},
      {"trust file missing", "\"TlsCAFile\"=\"" + m_dir.Path() + "/none.pem\"\r\n", &pki.server,
       TestPeer::Mode::kTls, u"", qz::client::kErrTlsTrustFile, "none.pem"},
      {"not a TLS service", "\"TlsCAFile\"=\"" + caFile + "\"\r\n", &pki.server,
       TestPeer::Mode::kPlain, u"", qz::client::kErrTlsHandshake, "TLS handshake failed"},
  };
  // Each case rewrites the registry before connecting, so trust from SetUp or an earlier case does
  // not carry over; an empty trust string leaves the key with no values, which the "no trust
  // configured" case depends on.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cause);
    Trust(c.trust);
    // The peer is destroyed at the end of each iteration, so no case's listener outlives it.
    std::unique_ptr<TestPeer> peer;
    std::u16string server = c.server;
    // With a certificate a peer is started and its address replaces the case's empty server;
    // without one the server string is used as given.
    if (c.certificate) {
      // A plain peer answers at once: waiting for a frame could hang on the random
      // length a ClientHello happens to carry where a frame's length would be.
      TestPeer::Handler handler = AnswerAll;
      if (c.mode == TestPeer::Mode::kPlain)
        handler = [](PeerConnection &conn) { conn.WriteRaw("HTTP/1.0 400\r\n\r\n", 17); };
      peer = std::make_unique<TestPeer>(handler, TestPeer::Options{c.mode, c.certificate});
      server = At(peer->Port());
    }
    SettingsSession s;
    EXPECT_FALSE(s.ConnectToService(server));
    EXPECT_EQ(s.ErrorCode(), c.code) << Msg(s);
    EXPECT_NE(Msg(s).find(qz::Utf16ToUtf8(server)), std::string::npos) << Msg(s);
    EXPECT_NE(Msg(s).find(c.says), std::string::npos) << Msg(s);
  }
}

TEST_F(SessionFailures, ALostConnectionIsNamedByEveryLaterCall) {
  // The peer reads exactly one request after logon and then closes, so the first call after logon
  // meets a closed connection.
  TestPeer peer(AfterLogon([](PeerConnection &conn) {
    PeerFrame f;
    conn.ReadFrame(f);  // then close without an answer
  }));
  SettingsSession s;
  LogOn(s, peer);
  CSettObj obj;
  EXPECT_FALSE(s.GetObj(5, 1, 1, 1, obj));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrConnectionLost);
  const std::string first = Msg(s);
  EXPECT_NE(first.find("the service closed the connection"), std::string::npos) << first;
  EXPECT_NE(first.find("cannot be used any more"), std::string::npos) << first;
  IdList ids;
  // The later calls fail with the same record text, so the session keeps reporting the first cause
  // instead of a new one per call.
  EXPECT_FALSE(s.EnumObjs(5, 0, ids));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrConnectionLost);
  EXPECT_EQ(Msg(s), first);
  EXPECT_FALSE(s.LockObj(5, 1));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrConnectionLost);
  EXPECT_EQ(Msg(s), first);
}

TEST_F(SessionFailures, ALogonCutOffIsNotARefusal) {
  // The peer reads the logon and closes without replying, which must be reported apart from a
  // logon the service turns down.
  TestPeer peer([](PeerConnection &conn) {
    PeerFrame logon;
    conn.ReadFrame(logon);  // and close
  });
  SettingsSession s;
  ASSERT_TRUE(s.ConnectToService(At(peer.Port())));
  EXPECT_FALSE(s.Logon({u"admin", u"secret"}));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrLogonCutOff);
  EXPECT_NE(Msg(s).find("cut off"), std::string::npos) << Msg(s);
}

TEST_F(SessionFailures, ANoReplyInTimeLeavesTheSessionUsable) {
  // The first request after logon is read and never answered; only requests after it are answered.
  TestPeer peer(AfterLogon([](PeerConnection &conn) {
    PeerFrame ignored;
    if (!conn.ReadFrame(ignored)) return;
    AnswerAll(conn);
  }));
  SettingsSession s;
  LogOn(s, peer);
  CPropertySetPtr reply;
  // The last argument is the wait in milliseconds, and the message must show it as "200 ms".
  EXPECT_FALSE(s.RunCommand(CPropertySet::Create(), qz::REMOTESETT_CMD_GETOBJ, reply, 200));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrReplyTimeout);
  EXPECT_NE(Msg(s).find("200 ms"), std::string::npos) << Msg(s);
  // The lock gets an answer because AnswerAll now serves the peer, which shows the timed-out
  // request did not end the session.
  EXPECT_TRUE(s.LockObj(5, 1)) << Msg(s);
}

TEST_F(SessionFailures, SizeLimitsNameTheLimit) {
  // First reply: the case's fault; the next request shows whether the session goes on.
  struct Case {
    const char *fault;
    std::function<void(PeerConnection &, const PeerFrame &)> reply;
    uint64_t limit;
    bool usableAfter;
  } cases[] = {
      {"text over the reply text limit",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = qztest::MakeReply(r, Result(0));
         bad.payload[3] = 0x40;  // declares 1 GiB and more
         c.WriteFrame(bad);
       },
       qz::kMaxPayloadTextLength, true},
      {"frame over the frame limit",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = qztest::MakeReply(r, Result(0));
         // One byte over the limit: 64u << 20 is 67108864, so the declared length is 67108865.
         bad.length = (64u << 20) + 1;
         c.WriteFrame(bad);
       },
       64u << 20, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // The peer lives only inside this iteration, so the case it refers to outlives its handler.
    TestPeer peer(AfterLogon([&c](PeerConnection &conn) {
      PeerFrame f;
      if (!conn.ReadFrame(f)) return;
      c.reply(conn, f);
      AnswerAll(conn);
    }));
    SettingsSession s;
    LogOn(s, peer);
    CSettObj obj;
    EXPECT_FALSE(s.GetObj(5, 1, 1, 1, obj));
    EXPECT_EQ(s.ErrorCode(), qz::client::kErrReplyTooLarge) << Msg(s);
    EXPECT_EQ(Limit(s), c.limit);
    // Shifting by 20 turns bytes into whole MiB, e.g. 64u << 20 gives "64 MiB".
    EXPECT_NE(Msg(s).find(std::to_string(c.limit >> 20) + " MiB"), std::string::npos) << Msg(s);
    EXPECT_EQ(s.LockObj(5, 1), c.usableAfter) << Msg(s);
    // After the frame fault the connection is gone, so the next call reports connection lost and
    // its message still names the frame limit.
    if (!c.usableAfter) {
      EXPECT_EQ(s.ErrorCode(), qz::client::kErrConnectionLost);
      EXPECT_NE(Msg(s).find("64 MiB frame limit"), std::string::npos) << Msg(s);
    }
  }
}

TEST_F(SessionFailures, ARequestOverTheLimitIsNotSent) {
  // Counted by the peer's handler while the test reads it at the end.
  std::atomic<int> requests{0};
  TestPeer peer(AfterLogon([&](PeerConnection &conn) {
    PeerFrame f;
    while (conn.ReadFrame(f, -1)) {
      ++requests;
      conn.WriteFrame(qztest::MakeReply(f, Result(0)));
    }
  }));
  SettingsSession s;
  LogOn(s, peer);
  CSettObj obj;
  // 65u << 20 characters is 68157440, more than the 67108864 of a 64 MiB limit even before any
  // encoding.
  obj.Data.assign((65u << 20), u'x');
  uint32_t id = 0xFFFFFFFF;
  EXPECT_FALSE(s.CreateObj(5, 1, id, obj));
  EXPECT_EQ(s.ErrorCode(), qz::client::kErrRequestTooLarge) << Msg(s);
  EXPECT_EQ(Limit(s), 64u << 20);
  EXPECT_NE(Msg(s).find("64 MiB"), std::string::npos) << Msg(s);
  EXPECT_TRUE(s.LockObj(5, 1)) << "the session goes on: " << Msg(s);
  // The logon frame is read inside AfterLogon before this loop, so a count of 1 means the create
  // request never reached the peer.
  EXPECT_EQ(requests.load(), 1) << "only the lock reached the service";
}

TEST_F(SessionFailures, RepliesThatCannotBeReadSaySo) {
  struct Case {
    const char *fault;
    std::function<PeerFrame(const PeerFrame &)> reply;
  } cases[] = {
      {"no status",
       [](const PeerFrame &r) { return qztest::MakeReply(r, CPropertySet::Create()); }},
      {"a status without a number",
       [](const PeerFrame &r) {
         CPropertySetPtr reply = CPropertySet::Create();
         CPropertySetPtr result = CPropertySet::Create();
         result->SetWString("ErrCode", u"zero");
         reply->SetPropertySet("Result", result);
         return qztest::MakeReply(r, reply);
       }},
      {"text that is not XML",
       [](const PeerFrame &r) {
         PeerFrame bad = qztest::MakeReply(r, Result(0), false);
         bad.payload = {5, 0, 0, 0, '<', 'R', 'o', 'o', 0};
         return bad;
       }},
  };
  // Each kind of unreadable reply must give the bad-reply code, and the second lock, answered by
  // AnswerAll, must succeed.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    TestPeer peer(AfterLogon([&c](PeerConnection &conn) {
      PeerFrame f;
      if (!conn.ReadFrame(f)) return;
      conn.WriteFrame(c.reply(f));
      AnswerAll(conn);
    }));
    SettingsSession s;
    LogOn(s, peer);
    EXPECT_FALSE(s.LockObj(5, 1));
    EXPECT_EQ(s.ErrorCode(), qz::client::kErrBadReply) << Msg(s);
    // The message must name the failed command by its number.
    EXPECT_NE(Msg(s).find("command 35"), std::string::npos) << Msg(s);
    EXPECT_TRUE(s.LockObj(5, 1)) << Msg(s);
  }
}

namespace {
// Carries the session into the notification callback through its context pointer and hands the
// error code and the time taken back to the test thread.
struct HandlerCall {
  SettingsSession *session = nullptr;
  std::promise<std::pair<int32_t, Clock::duration>> result;
};

// Runs a lock command on the same session from inside its own notification handler and records the
// resulting error code and how long the call blocked.
void WaitOnOwnSession(qz::CQzAsyncSocket &, uint16_t, CPropertySetPtr &, void *context) {
  auto *call = static_cast<HandlerCall *>(context);
  const auto start = Clock::now();
  CPropertySetPtr reply;
  call->session->RunCommand(CPropertySet::Create(), qz::REMOTESETT_CMD_LOCKOBJ, reply);
  // Only one notification is sent, so the promise is set once.
  call->result.set_value({call->session->ErrorCode(), Clock::now() - start});
}
}  // namespace

TEST_F(SessionFailures, AWaitInsideTheNotificationHandlerFailsAtOnce) {
  // The message comes once the logon is over, so that only the handler
  // uses the session meanwhile.
  std::promise<void> loggedOn;
  // Shared so the peer's handler can hold a copy and send the message only after the test signals
  // that logon is over.
  std::shared_future<void> ready = loggedOn.get_future().share();
  TestPeer peer(AfterLogon([ready](PeerConnection &conn) {
    ready.wait();
    CPropertySetPtr note = CPropertySet::Create();
    note->SetUInt32("DBInst", 1);
    conn.WriteFrame(qztest::MakeMessage(23, note));
    AnswerAll(conn);
  }));
  SettingsSession s;
  HandlerCall call;
  call.session = &s;
  // The callback is registered before logon so it is in place when the message arrives.
  s.SetNotificationCallback(WaitOnOwnSession, &call);
  LogOn(s, peer);
  loggedOn.set_value();
  // Blocks until the handler has run and set the result.
  auto [code, took] = call.result.get_future().get();
  EXPECT_EQ(code, qz::client::kErrReadingThread);
  EXPECT_LT(took, std::chrono::seconds(10)) << "not after the 30 s reply time-out";
}
