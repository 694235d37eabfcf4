// The service over TLS on loopback, driven with the project's channel and
// frame code: logons, objects and locks across sessions, notifications, and
// clients that misbehave.
#include <openssl/rand.h>

#include <thread>

#include "QzVersion.h"
#include "ServerFixture.h"
#include "net/Frame.h"
#include "net/PropertySetPayload.h"

namespace qzsettd_test {
namespace {

TEST_F(ServerTest, LogonOverTls) {
  // Before any logon, command 634 still gets an answer with Maj 15. Command 15 is refused with
  // error 1.
  auto anonymous = Connect();
  CPropertySetPtr version = anonymous->Request(634, Req());
  ASSERT_TRUE(version);
  EXPECT_EQ(U32(version, "Maj"), 15u);
  EXPECT_EQ(ErrCode(anonymous->Request(15, Req().U("Table", 5).U("SiteID", 0))), 1u);

  // A wrong password gets error 2 and a non-empty message. The connection stays usable for the
  // next try.
  CPropertySetPtr denied = anonymous->Request(37, Req().T("User", "alice").T("Pass", "nope"));
  EXPECT_EQ(ErrCode(denied), 2u);
  EXPECT_NE(ErrMsg(denied), "<absent>");

  CPropertySetPtr ok = anonymous->Request(37, Req().T("User", "alice").T("Pass", "alice-pw"));
  EXPECT_EQ(ErrCode(ok), 0u);
  EXPECT_NE(U32(ok, "SessID"), 0u);
  EXPECT_NE(Text(ok, "Data"), "<absent>");
  // Unknown commands are answered, not ignored: the wait below would time out.
  EXPECT_EQ(ErrCode(anonymous->Request(4321, Req())), 3u);
  // Command 64 with SessID 0 ends the caller's own session and answers 0.
  EXPECT_EQ(ErrCode(anonymous->Request(64, Req().U("SessID", 0))), 0u);
}

TEST_F(ServerTest, LockContentionAndNotificationsBetweenSessions) {
  auto alice = LogOn("alice", "alice-pw");
  auto bob = LogOn("bob", "bob-pw");
  // Three sessions. Alice and bob take notifications with flag 1; quiet is a second bob session
  // that asked for none.
  auto quiet = LogOn("bob", "bob-pw", 0);  // not subscribed

  // Alice's create should reach bob as exactly one notification. It carries the created action,
  // site 3, table 5 and the new id.
  CPropertySetPtr created = alice->Request(3, Req()
                                                  .U("Table", 5)
                                                  .U("Unlock", 1)
                                                  .U("SiteID", 3)
                                                  .T("Name", "srv")
                                                  .T("Data", "<RootXML/>")
                                                  .U("Flags", 0));
  ASSERT_EQ(ErrCode(created), 0u);
  const uint32_t id = U32(created, "NewObjID");

  ServerMessage message;
  ASSERT_TRUE(bob->WaitMessage(message));
  EXPECT_EQ(message.command, 23u);  // REMOTESETT_CMD_UPDATEOBJ_NOTIF
  EXPECT_EQ(U32(message.set, "DBInst"), 1u);
  EXPECT_EQ(U32(message.set, "Action"), qzsettd::kActionCreated);
  EXPECT_EQ(U32(message.set, "SiteID"), 3u);
  EXPECT_EQ(U32(message.set, "Table"), 5u);
  EXPECT_EQ(U32(message.set, "ID"), id);

  // Alice takes the lock with 35. Bob's rename (5) and command 7 are then both refused with 6, and
  // the refusal names alice as LockOwner under Result/ErrInfo.
  ASSERT_EQ(ErrCode(alice->Request(35, Req().U("ID", id).U("Table", 5))), 0u);
  CPropertySetPtr blocked = bob->Request(5, Req().U("ID", id).U("Table", 5).T("Name", "x"));
  EXPECT_EQ(ErrCode(blocked), 6u);
  EXPECT_EQ(Text(Nested(Nested(blocked, "Result"), "ErrInfo"), "LockOwner"), "alice");
  EXPECT_EQ(ErrCode(bob->Request(7, Req().U("ID", id).U("Table", 5))), 6u);

  // The lock holder can still rename, and bob is told of it as an update.
  ASSERT_EQ(ErrCode(alice->Request(5, Req().U("ID", id).U("Table", 5).T("Name", "renamed"))), 0u);
  ASSERT_TRUE(bob->WaitMessage(message));
  EXPECT_EQ(U32(message.set, "Action"), qzsettd::kActionUpdated);

  // Frames of one connection arrive in order: once the sender has the reply
  // to a later request, a notification to it would already be there.
  ASSERT_TRUE(alice->Request(634, Req()));
  ASSERT_TRUE(quiet->Request(634, Req()));
  // Zero for all three: alice's own change was not echoed back to her, quiet asked for nothing,
  // and WaitMessage already took bob's two messages.
  EXPECT_EQ(alice->PendingMessages(), 0u);
  EXPECT_EQ(quiet->PendingMessages(), 0u);
  EXPECT_EQ(bob->PendingMessages(), 0u);

  // The lock dies with its connection.
  alice->Request(35, Req().U("ID", id).U("Table", 5));
  alice.reset();
  // The service frees the lock on its own threads once it notices the close. Bob retries 35 until
  // his lock succeeds.
  EXPECT_TRUE(
      Eventually([&] { return ErrCode(bob->Request(35, Req().U("ID", id).U("Table", 5))) == 0; }));
}

TEST_F(ServerTest, EnumerationAndIconsOverTheWire) {
  auto alice = LogOn("alice", "alice-pw");
  std::string icon(3000, '\0');
  // i*7 wraps modulo 256, so the 3000 bytes include zeros. This checks that binary data survives
  // embedded NULs.
  for (size_t i = 0; i < icon.size(); ++i) icon[i] = char(i * 7);
  const uint32_t first = U32(alice->Request(69, Req().B("Data", icon)), "NewObjID");
  // Sending the same bytes again returns the existing id, so the list below holds only one entry.
  EXPECT_EQ(U32(alice->Request(69, Req().B("Data", icon)), "NewObjID"), first);
  CPropertySetPtr listed = alice->Request(71, Req());
  EXPECT_EQ(IdList(listed), (std::vector<uint32_t>{first}));
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  // Listed icons are nested under Data, the first under Obj0001, with their bytes in a binary Data
  // field.
  ASSERT_TRUE(Nested(Nested(listed, "Data"), "Obj0001")->GetBinary("Data", bytes, length));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), length), icon);
}

TEST_F(ServerTest, AuditBatchesAndTransfersOverTheWire) {
  auto alice = LogOn("alice", "alice-pw");
  auto bob = LogOn("bob", "bob-pw");
  // The request carries NewObjID 0xFFFFFFFF. The test takes whatever id comes back in the reply
  // and checks no specific value.
  CPropertySetPtr created = alice->Request(3, Req()
                                                  .U("Table", 5)
                                                  .U("Unlock", 1)
                                                  .T("Name", "n")
                                                  .T("Data", "<RootXML/>")
                                                  .U("NewObjID", 0xFFFFFFFF));
  ASSERT_EQ(ErrCode(created), 0u);
  const uint32_t id = U32(created, "NewObjID");
  // The creator's name is returned on create, and the last modifier's name on bob's rename.
  // Command 9 with ObjExtraInfo 1 returns both.
  EXPECT_EQ(Text(created, "AdminCreate"), "alice");
  ASSERT_EQ(Text(bob->Request(5, Req().U("ID", id).U("Table", 5).T("Name", "m")), "AdminLastMod"),
            "bob");
  CPropertySetPtr got = alice->Request(9, Req().U("ID", id).U("Table", 5).U("ObjExtraInfo", 1));
  EXPECT_EQ(Text(got, "AdminCreate"), "alice");
  EXPECT_EQ(Text(got, "AdminLastMod"), "bob");

  // A batch whose second job fails leaves no trace of its first.
  CPropertySetPtr batch = CPropertySet::Create();
  // JobEnt0 sets Kept to 5. JobEnt1 asks for action 3 on id 999 in table 17.
  batch->SetPropertySet(
      "JobEnt0", Req().S("Key", "Kept").U("Table", 3).U("SiteID", 0).U("Data", 5).U("Action", 2));
  batch->SetPropertySet("JobEnt1", Req().U("Table", 17).U("Action", 3).U("ID", 999));
  batch->SetUInt32("JobCnt", 2);
  // The batch fails with 5. The read of Kept then gets 5 as well, showing JobEnt0 was not kept.
  EXPECT_EQ(ErrCode(alice->Request(56, batch)), 5u);
  EXPECT_EQ(ErrCode(alice->Request(24, Req().U("Table", 3).S("Key", "Kept"))), 5u);
  batch->Remove("JobEnt1");
  // With only JobEnt0 left, the same set succeeds and Kept reads back 5.
  EXPECT_EQ(ErrCode(alice->Request(56, batch)), 0u);
  EXPECT_EQ(U32(alice->Request(24, Req().U("Table", 3).S("Key", "Kept")), "Data"), 5u);

  // A Path climbing out with ../ is refused with 8, while all.xml is accepted.
  EXPECT_EQ(ErrCode(alice->Request(62, Req().T("Path", "../outside.xml"))), 8u);
  ASSERT_EQ(ErrCode(alice->Request(62, Req().T("Path", "all.xml"))), 0u);
  // After command 7 on the object and then 60 on all.xml, bob still reads the name m, which was
  // set before the file was made.
  ASSERT_EQ(ErrCode(alice->Request(7, Req().U("ID", id).U("Table", 5))), 0u);
  ASSERT_EQ(ErrCode(alice->Request(60, Req().T("Path", "all.xml"))), 0u);
  EXPECT_EQ(Text(bob->Request(9, Req().U("ID", id).U("Table", 5)), "Name"), "m");
}

TEST_F(ServerTest, ManySessionsAtOnce) {
  // 8 threads, each with its own connection and its own table 100+c, so their objects never meet.
  // Odd-numbered threads log on as alice, even ones as bob.
  constexpr int kClients = 8, kObjects = 10;
  std::vector<std::thread> threads;
  // Failures are counted atomically rather than asserted, and are checked once all threads have
  // joined.
  std::atomic<int> failures{0};
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      auto client = std::make_unique<ServiceClient>();
      if (!client->Connect(m_server.Port(), m_server.CertificatePin()) ||
          ErrCode(client->Request(37, Req()
                                          .U("FlagsNotif", 0)
                                          .T("User", c % 2 ? "alice" : "bob")
                                          .T("Pass", c % 2 ? "alice-pw" : "bob-pw"))) != 0) {
        ++failures;
        return;
      }
      for (int i = 0; i < kObjects; ++i) {
        CPropertySetPtr r = client->Request(
            3, Req().U("Table", 100 + c).T("Name", std::to_string(i)).T("Data", "<RootXML/>"));
        // Each create is read back at once. An error or a name other than i counts as one failure.
        if (ErrCode(r) != 0 ||
            Text(client->Request(9, Req().U("Table", 100 + c).U("ID", U32(r, "NewObjID"))),
                 "Name") != std::to_string(i))
          ++failures;
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // A fresh session then lists each table with 15 and expects exactly 10 ids in each.
  auto check = LogOn("alice", "alice-pw");
  for (int c = 0; c < kClients; ++c)
    EXPECT_EQ(IdList(check->Request(15, Req().U("Table", 100 + c).U("SiteID", 0))).size(),
              size_t(kObjects));
}

// A TLS connection that writes and reads frames by hand.
class RawClient {
 public:
  // Connects with the same pinned TLS as ServiceClient but without a channel. Frames, even
  // malformed ones, go out exactly as the test builds them.
  bool Connect(uint16_t port, const std::string &pin) {
    qz::TlsClientOptions options;
    options.pinSha256 = pin;
    m_socket.SetClientOptions(options);
    return m_socket.Connect(qz::kAddressModeIPv4, u"127.0.0.1", port, 10, true, false, nullptr,
                            false);
  }
  // The encoded header and the payload go out in a single WriteAll.
  bool WriteFrame(const qz::FrameHeader &header, const std::string &payload) {
    uint8_t raw[qz::kFrameHeaderSize];
    qz::EncodeFrameHeader(header, raw);
    std::string frame(reinterpret_cast<char *>(raw), sizeof raw);
    frame += payload;
    return m_socket.WriteAll(frame.data(), frame.size());
  }
  // The payload is built compressed first, because the header needs its size. The caller picks the
  // request id.
  bool WriteRequest(uint16_t command, const CPropertySetPtr &set, uint32_t id) {
    std::vector<uint8_t> payload;
    qz::FrameHeader header;
    return qz::BuildPropertySetPayload(set, qz::FRAME_COMPRESSED, payload) &&
           qz::BuildFrameHeader(qz::kMsgTypeRemoteSettings, command, qz::FRAME_COMPRESSED,
                                payload.size(), id, header) &&
           WriteFrame(header, std::string(payload.begin(), payload.end()));
  }
  bool ReadReply(qz::FrameHeader &header, CPropertySetPtr &set) {
    uint8_t raw[qz::kFrameHeaderSize];
    // Each read waits up to 20.
    if (!m_socket.ReadAll(raw, sizeof raw, 20)) return false;
    header = qz::DecodeFrameHeader(raw);
    // A header with an invalid length is rejected before its length is used to size the payload
    // buffer.
    if (!qz::IsValidFrameLength(header.length)) return false;
    // The length counts the header, so the payload is the length minus kFrameHeaderSize.
    std::vector<uint8_t> payload(header.length - qz::kFrameHeaderSize);
    return m_socket.ReadAll(payload.data(), payload.size(), 20) &&
           qz::ParseFramePayload(header, payload.data(), payload.size(), qz::kMsgTypeRemoteSettings,
                                 0, set);
  }
  // True when the service closed the connection, after whatever it sent
  // first; false when it is still open after 20 s.
  bool Closed() {
    char byte;
    // Reads and discards byte after byte until a read fails. Only a failure left with errno ETIME,
    // a timeout, counts as still open.
    while (m_socket.ReadAll(&byte, 1, 20)) {
    }
    return errno != ETIME;
  }

 private:
  qz::CQzSSLSocket m_socket;
};

TEST_F(ServerTest, RepliesCarryReplyFlagNextCommandAndRequestId) {
  RawClient raw;
  ASSERT_TRUE(raw.Connect(m_server.Port(), m_server.CertificatePin()));
  ASSERT_TRUE(raw.WriteRequest(634, Req(), 77));
  qz::FrameHeader header;
  CPropertySetPtr reply;
  ASSERT_TRUE(raw.ReadReply(header, reply));
  EXPECT_EQ(header.type, qz::kMsgTypeRemoteSettings);
  EXPECT_EQ(header.version, 1u);
  // The reply's command is the request's plus one (634 gives 635). The reply flag is set and
  // request id 77 is echoed back.
  EXPECT_EQ(header.command, 635);
  EXPECT_TRUE(header.flags & qz::FRAME_REPLY);
  EXPECT_EQ(header.requestId, 77u);
  EXPECT_EQ(U32(reply, "Bld"), qz::kVersionBuild);

  // Text that is not XML is an empty request, answered, not a broken stream.
  const std::string text = "not xml";
  // A 4-byte little-endian length of the text plus its NUL, 7+1 = 8, then the text. That gives a
  // 12-byte payload and a frame length of 20+12 = 32.
  std::string payload(4, '\0');
  qz::WriteLE32(reinterpret_cast<uint8_t *>(payload.data()), uint32_t(text.size() + 1));
  payload += text + '\0';
  ASSERT_TRUE(raw.WriteFrame(
      {qz::kMsgTypeRemoteSettings, 1, 37, qz::FRAME_CHANNEL, uint32_t(20 + payload.size()), 78},
      payload));
  ASSERT_TRUE(raw.ReadReply(header, reply));
  EXPECT_EQ(header.requestId, 78u);
  // Command 37 with no readable fields is answered like a logon without a user: error 2 under the
  // same id 78.
  EXPECT_EQ(ErrCode(reply), 2u);
}

TEST_F(ServerTest, MalformedFramesDropOnlyThatClient) {
  auto alice = LogOn("alice", "alice-pw");
  // Header fields are {type, version, command, flags, length, requestId}. Each case breaks one of
  // them.
  struct Case {
    const char *what;
    qz::FrameHeader header;
    std::string payload;
  } cases[] = {
      {"length below the header", {qz::kMsgTypeRemoteSettings, 1, 9, 0x3, 5, 1}, ""},
      {"length above the limit", {qz::kMsgTypeRemoteSettings, 1, 9, 0x3, 0x7FFFFFFF, 1}, ""},
      {"unknown message type", {0x12345678, 1, 9, 0x3, 24, 1}, std::string(4, '\0')},
      {"wrong version", {qz::kMsgTypeRemoteSettings, 7, 9, 0x3, 24, 1}, std::string(4, '\0')},
      {"not a zlib stream",
       {qz::kMsgTypeRemoteSettings, 1, 9, 0x3, 32, 1},
       std::string("\x10\0\0\0garbage!", 12)},
  };
  for (const Case &c : cases) {
    // A fresh connection for each case, so one close cannot hide the next case.
    RawClient bad;
    ASSERT_TRUE(bad.Connect(m_server.Port(), m_server.CertificatePin())) << c.what;
    ASSERT_TRUE(bad.WriteFrame(c.header, c.payload)) << c.what;
    EXPECT_TRUE(bad.Closed()) << c.what << ": the service closes the connection";
    // Alice's connection must go on working after each dropped client.
    EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u) << c.what;
  }
  // A client that vanishes mid-frame, or before the handshake, is dropped too.
  {
    RawClient cut;
    ASSERT_TRUE(cut.Connect(m_server.Port(), m_server.CertificatePin()));
    // Declares a 400-byte frame but sends only 3 bytes. The scope's end then takes the socket
    // away.
    ASSERT_TRUE(cut.WriteFrame({qz::kMsgTypeRemoteSettings, 1, 9, 0x3, 400, 1}, "abc"));
  }
  // The service drops the client on its own threads, hence the polling. Alice's should be the only
  // connection left.
  EXPECT_TRUE(Eventually([&] { return m_server.ConnectionCount() == 1; }));
  EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u);
}

TEST_F(ServerTest, SlowReaderIsDroppedAlone) {
  // The fixture's server is stopped, so it can be started again with the changed options.
  m_server.Stop();
  m_options.connection.maxQueuedBytes = 256 * 1024;
  StartServer();
  auto alice = LogOn("alice", "alice-pw");
  // Random bytes hardly compress. Each listing reply then stays near 512 KiB, twice the 256 KiB
  // queue limit.
  std::string big(512 * 1024, '\0');
  ASSERT_EQ(RAND_bytes(reinterpret_cast<unsigned char *>(big.data()), int(big.size())), 1);
  ASSERT_EQ(ErrCode(alice->Request(69, Req().B("Data", big))), 0u);

  // Logs on, then asks again and again for all icons without ever reading.
  RawClient slow;
  ASSERT_TRUE(slow.Connect(m_server.Port(), m_server.CertificatePin()));
  // The logon reply is never read. Neither are the replies to the up to 200 listing requests that
  // follow, so they pile up on the service's side.
  ASSERT_TRUE(slow.WriteRequest(37, Req().T("User", "bob").T("Pass", "bob-pw"), 1));
  for (uint32_t i = 0; i < 200; ++i)
    if (!slow.WriteRequest(71, Req(), i + 2)) break;  // the service may already have hung up
  // Only the slow client is dropped; alice keeps being served.
  EXPECT_TRUE(Eventually([&] { return m_server.ConnectionCount() == 1; }));
  EXPECT_EQ(ErrCode(alice->Request(634, Req())), 0u);
}

TEST_F(ServerTest, StoreAndCertificateSurviveARestart) {
  m_server.Stop();
  // The store goes to a file in the fixture's directory, so it outlives the restart.
  m_options.dbFile = m_dir.Path() + "/settings.db";
  StartServer();
  const std::string pin = m_server.CertificatePin();
  EXPECT_EQ(pin.size(), 64u);
  {
    auto alice = LogOn("alice", "alice-pw");
    ASSERT_EQ(ErrCode(alice->Request(
                  3, Req().U("Table", 5).T("Name", "durable").T("Data", "<RootXML/>"))),
              0u);
    // Left connected: Stop must end the connection itself.
    m_server.Stop();
  }
  StartServer();
  // The same pin after the restart shows the certificate was kept, not made anew.
  EXPECT_EQ(m_server.CertificatePin(), pin);
  auto alice = LogOn("alice", "alice-pw");
  // Relies on the one object created before the restart having ID 1.
  EXPECT_EQ(Text(alice->Request(9, Req().U("Table", 5).U("ID", 1)), "Name"), "durable");
}

}  // namespace
}  // namespace qzsettd_test
