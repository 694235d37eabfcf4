// A front end's view of failures: every failed call returns 0 and leaves a
// code and a record that name the cause, also for a connect that gave no
// session, a lost connection and a call made where it cannot work.
#include <chrono>
#include <future>
#include <thread>

#include "FarmFixture.h"

using e2e::Buffer;

namespace {

// The calling thread's last failed Sett_Connect: its code and record.
struct ConnectFailure {
  int returned = 0;
  int code = 0;
  std::string record;
};

ConnectFailure LastConnectFailure() {
  ConnectFailure f;
  f.returned = Sett_GetErrorCode(nullptr, &f.code);
  Buffer xml;
  if (Sett_GetErrorInfo(nullptr, &xml.p)) f.record = xml.str();
  return f;
}

}  // namespace

using FailureExports = e2e::Farm;

TEST_F(FailureExports, AFailedConnectLeavesItsCauseToTheCallingThread) {
  struct Case {
    const char *cause;
    std::string server;
    std::string pin;
    int error;  // *error of Sett_Connect
    int code;
    const char *says;
  } cases[] = {
      {"refused", "127.0.0.1:1", m_server.CertificatePin(), 1, QZSETT_ERR_CONNECT_REFUSED,
       "refused"},
      {"name not resolved", "no-such-host.invalid", m_server.CertificatePin(), 1,
       QZSETT_ERR_NAME_NOT_RESOLVED, "not resolved"},
      {"port not a number", "127.0.0.1:port", m_server.CertificatePin(), 1, QZSETT_ERR_BAD_ADDRESS,
       "not a service address"},
      {"pin of another certificate", Server(), std::string(64, 'a'), 1, QZSETT_ERR_TLS_PIN_MISMATCH,
       "TlsPinSHA256"},
      {"wrong password", Server(), m_server.CertificatePin(), 2, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cause);
    m_dir.TrustPin(c.pin);
    ASSERT_EQ(1, Sett_Init()) << "the trust is read at start-up";
    int error = 0;
    EXPECT_EQ(nullptr, Sett_Connect("admin", c.cause[0] == 'w' ? "wrong" : "secret",
                                    c.server.c_str(), &error));
    EXPECT_EQ(error, c.error);
    const ConnectFailure f = LastConnectFailure();
    EXPECT_EQ(f.returned, 1);
    EXPECT_EQ(f.code, c.code) << f.record;
    EXPECT_NE(f.record.find(c.says), std::string::npos) << f.record;
    EXPECT_NE(f.record, "") << "a record for every cause";
  }

  // Another thread has no failure of its own; a success clears this thread's.
  std::thread([] { EXPECT_EQ(LastConnectFailure().returned, 0); }).join();
  m_dir.TrustPin(m_server.CertificatePin());
  ASSERT_EQ(1, Sett_Init());
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(LastConnectFailure().returned, 0);
  Sett_Disconnect(s);
}

TEST_F(FailureExports, ALostConnectionFailsEveryLaterCallAndEnumerationsReturnZero) {
  ApiSession *s = Connect();
  ASSERT_NE(nullptr, s);
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(s, 5, 0, "kept", "<RootXML/>", &id));
  m_server.Stop();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    char *xml = nullptr;
    EXPECT_EQ(0, Sett_EnumObjs(s, 5, &xml)) << "a failed enumeration is no empty list";
    EXPECT_EQ(nullptr, xml);
    EXPECT_EQ(QZSETT_ERR_CONNECTION_LOST, ErrorCode(s));
    EXPECT_NE(ErrorInfo(s).find("cannot be used any more"), std::string::npos) << ErrorInfo(s);
    Buffer name, data;
    uint32_t nameLength = 0, dataLength = 0;
    EXPECT_EQ(0, Sett_GetObj(s, 5, id, 0, 0, &name.p, &nameLength, &data.p, &dataLength));
    EXPECT_EQ(QZSETT_ERR_CONNECTION_LOST, ErrorCode(s));
  }
  Sett_Disconnect(s);
}

namespace {
struct SelfDisconnect {
  ApiSession *session = nullptr;
  std::promise<std::pair<int, int>> result;  // Sett_Disconnect's result, then the error code
  std::atomic<bool> done{false};
};

void DisconnectMyself(void *userData, uint32_t, uint32_t, uint32_t, uint32_t) {
  auto *self = static_cast<SelfDisconnect *>(userData);
  if (self->done.exchange(true)) return;
  const int returned = Sett_Disconnect(self->session);
  int code = 0;
  Sett_GetErrorCode(self->session, &code);
  self->result.set_value({returned, code});
}
}  // namespace

TEST_F(FailureExports, DisconnectInsideTheOwnHandlerIsRefusedAndTheSessionLivesOn) {
  ApiSession *watcher = Connect("other", "pw2");
  ApiSession *changer = Connect();
  ASSERT_TRUE(watcher && changer);
  SelfDisconnect self;
  self.session = watcher;
  ASSERT_EQ(1, Sett_SetNotifyHandler(watcher, DisconnectMyself, &self));
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(changer, 5, 0, "watched", "<RootXML/>", &id));
  auto future = self.result.get_future();
  ASSERT_EQ(std::future_status::ready, future.wait_for(std::chrono::seconds(10)));
  const auto [returned, code] = future.get();
  EXPECT_EQ(0, returned);
  EXPECT_EQ(QZSETT_ERR_READING_THREAD, code);
  int locked = 0;
  EXPECT_EQ(1, Sett_IsObjLocked(watcher, 5, id, &locked))
      << "the watcher still works: " << ErrorInfo(watcher);
  EXPECT_EQ(1, Sett_Disconnect(watcher));
  EXPECT_EQ(1, Sett_Disconnect(changer));
}

// The error state belongs to the latest call: a success leaves none, a lock
// held by someone else is an answer rather than an error, and a failure
// carries its own record, never an earlier one's.
TEST_F(FailureExports, ARecordStaysUntilAnAnswerBringsAnother) {
  ApiSession *owner = Connect();
  ApiSession *s = Connect("other", "pw2");
  ASSERT_TRUE(owner && s);
  uint32_t id = 0xFFFFFFFF;
  ASSERT_EQ(1, Sett_CreateObj(owner, 5, 0, "held", "<RootXML/>", &id));
  ASSERT_EQ(1, Sett_LockObj(owner, 5, id));

  EXPECT_EQ(0, Sett_LockObj(s, 5, id));
  EXPECT_EQ(QZSETT_ERR_LOCKED, ErrorCode(s));
  const std::string lockRecord = ErrorInfo(s);
  EXPECT_NE(std::string::npos, lockRecord.find("admin")) << lockRecord;

  // A success sets the code from its status; its reply holds no record, so
  // the failure's record is still there to read.
  Buffer name, data;
  ASSERT_EQ(1, Sett_GetObj(s, 5, id, 0, 0, &name.p, nullptr, &data.p, nullptr));
  EXPECT_EQ(0, ErrorCode(s));
  EXPECT_EQ(lockRecord, ErrorInfo(s));

  // A lock held by another session is the answer: success, with the
  // service's code kept.
  int locked = 0;
  ASSERT_EQ(1, Sett_IsObjLocked(s, 5, id, &locked));
  EXPECT_EQ(1, locked);
  EXPECT_EQ(QZSETT_ERR_LOCKED, ErrorCode(s));

  // A later failure brings its own code and record.
  Buffer missingName, missingData;
  EXPECT_EQ(0,
            Sett_GetObj(s, 5, id + 1000, 0, 0, &missingName.p, nullptr, &missingData.p, nullptr));
  EXPECT_NE(0, ErrorCode(s));
  EXPECT_NE(QZSETT_ERR_LOCKED, ErrorCode(s));
  EXPECT_NE(lockRecord, ErrorInfo(s));
  EXPECT_NE(std::string::npos, ErrorInfo(s).find("><")) << "a record of its own: " << ErrorInfo(s);
  Sett_Disconnect(s);
  Sett_Disconnect(owner);
}
