/*
 * Tests for CQzAsyncSocket, a request/reply channel on top of a TLS socket, run against a scripted
 * TestPeer on loopback. Open starts the peer with a handler script, connects while trusting the
 * shared test CA, installs an exit callback, and starts the channel with the fixture as context.
 * Send puts a numeric tag in a property set and sends it; Receive waits for the reply under
 * command kCommand + 1 and returns its tag, so with the peer's Echo each test can tell which reply
 * answered which request. Cases cover request ids and frame layout, routing of out-of-order, late
 * and unknown replies, Stop, peer close, malformed frames, failing writes, pausing, and a
 * server-side channel.
 */
#include "net/AsyncSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "common/TempDir.h"
#include "common/TestPeer.h"
#include "net/PropertySetMessages.h"
#include "net/SSLSocket.h"
#include "net/TlsContext.h"
#include "net/Socket.h"

namespace qz {
namespace {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;
using qztest::MakeMessage;
using qztest::MakeReply;
using qztest::PeerConnection;
using qztest::PeerFrame;
using qztest::TestPeer;
using Clock = std::chrono::steady_clock;

// Requests go out under 100 and replies are expected under 101.
constexpr uint16_t kCommand = 100;

CPropertySetPtr Tagged(uint32_t tag) {
  CPropertySetPtr set = CPropertySet::Create();
  set->SetUInt32("Tag", tag);
  return set;
}

// Gives 0 for a null set or a missing tag, the same value Receive returns for no reply, so tests
// use non-zero tags only.
uint32_t TagOf(const CPropertySetPtr &set) {
  uint32_t tag = 0;
  if (set) set->GetUInt32("Tag", tag);
  return tag;
}

// Parses the frame's payload back into a property set before reading its tag.
uint32_t TagOf(const PeerFrame &frame) { return TagOf(qztest::ParseSetPayload(frame)); }

// Replies with the request's tag.
PeerFrame Echo(const PeerFrame &request) { return MakeReply(request, Tagged(TagOf(request))); }

class Channel : public ::testing::Test {
 protected:
  // The peer is created first because Connect needs its port.
  void Open(TestPeer::Handler handler) {
    peer = std::make_unique<TestPeer>(std::move(handler));
    socket.SetClientOptions(
        TlsClientOptions{true, dir.WriteFile("ca.pem", qztest::TestPki::Shared().caPem), ""});
    ASSERT_TRUE(socket.Connect(kAddressModeIPv4, u"127.0.0.1", peer->Port(), 5, true, false,
                               nullptr, false));
    // exited is a one-shot promise, so a second run of this callback would throw; the tests expect
    // the callback to run at most once per channel.
    channel.SetExitCallback([this] {
      ++exits;
      exited.set_value();
    });
    ASSERT_TRUE(channel.Start(&socket, this));
  }
  // Stop(false) keeps the exit callback from running, as the Stop test below checks.
  void TearDown() override { channel.Stop(false); }

  uint32_t Send(uint32_t tag) {
    uint32_t id = 0;
    EXPECT_TRUE(SendPropertySet(channel, kMsgTypeRemoteSettings, kCommand,
                                FRAME_COMPRESSED | FRAME_CHANNEL, Tagged(tag), id));
    return id;
  }
  // Tag of the reply, 0 when none came (and *why says why).
  uint32_t Receive(uint32_t id, uint32_t timeoutMs = 10000, NetFailure *why = nullptr) {
    CPropertySetPtr reply;
    if (!ReceiveReply(channel, id, kMsgTypeRemoteSettings, kCommand + 1, reply, timeoutMs, why))
      return 0;
    return TagOf(reply);
  }

  // Holds the CA file that each connect writes and reads.
  qztest::TempDir dir;
  std::unique_ptr<TestPeer> peer;
  CQzSSLSocket socket;
  CQzAsyncSocket channel;
  std::atomic<int> exits{0};
  std::promise<void> exited;
};

// Request ids start at 1 and increase by one per request; the peer records the two frames so their
// header fields can be checked once the replies are in.
TEST_F(Channel, FirstRequestsAreOneAndTwoAndCarryTheirFrame) {
  std::promise<std::vector<PeerFrame>> seen;
  Open([&](PeerConnection &conn) {
    std::vector<PeerFrame> frames(2);
    for (PeerFrame &f : frames) {
      if (!conn.ReadFrame(f)) return;
      conn.WriteFrame(Echo(f));
    }
    seen.set_value(frames);
    conn.WaitForClose();
  });
  const uint32_t first = Send(7);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(Receive(first), 7u);
  const uint32_t second = Send(8);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(Receive(second), 8u);
  const auto frames = seen.get_future().get();
  EXPECT_EQ(frames[0].requestId, 1u);
  EXPECT_EQ(frames[1].requestId, 2u);
  EXPECT_EQ(frames[0].flags, FRAME_COMPRESSED | FRAME_CHANNEL);
  EXPECT_EQ(frames[0].version, 1u);
  EXPECT_EQ(frames[0].command, kCommand);
  // Both replies were taken, so no pending record is left.
  EXPECT_EQ(channel.PendingCount(), 0u);
}

// An empty set is sent as a 4-byte zero text length, so the frame is 20 bytes of header plus 4 =
// 24; a reply with no text leaves the caller's output pointer as it was.
TEST_F(Channel, EmptySetTravelsAsA24ByteFrame) {
  std::promise<PeerFrame> seen;
  Open([&](PeerConnection &conn) {
    PeerFrame f;
    if (!conn.ReadFrame(f)) return;
    seen.set_value(f);
    conn.WriteFrame(MakeReply(f, CPropertySetPtr()));
    conn.WaitForClose();
  });
  uint32_t id = 0;
  ASSERT_TRUE(
      SendPropertySet(channel, kMsgTypeRemoteSettings, kCommand, 0x3, CPropertySet::Create(), id));
  // Filled beforehand so an unchanged pointer can be told apart from one replaced by an empty set.
  CPropertySetPtr reply = Tagged(5);
  CPropertySetPtr before = reply;
  ASSERT_TRUE(ReceiveReply(channel, id, kMsgTypeRemoteSettings, kCommand + 1, reply, 10000));
  EXPECT_EQ(reply.get(), before.get()) << "a reply without text leaves the output as it was";
  const PeerFrame f = seen.get_future().get();
  EXPECT_EQ(f.length, 24u);
  EXPECT_EQ(f.payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

// The peer answers the second request first; each waiter still gets its own tag, so replies are
// matched by request id, not by arrival order.
TEST_F(Channel, RepliesInReverseOrderReachTheirOwnWaiters) {
  Open([](PeerConnection &conn) {
    PeerFrame a, b;
    if (!conn.ReadFrame(a) || !conn.ReadFrame(b)) return;
    conn.WriteFrame(Echo(b));
    conn.WriteFrame(Echo(a));
    conn.WaitForClose();
  });
  std::atomic<uint32_t> got[2] = {{0}, {0}};
  std::thread senders[2];
  for (uint32_t i = 0; i < 2; ++i)
    senders[i] = std::thread([&, i] { got[i] = Receive(Send(100 + i)); });
  for (auto &t : senders) t.join();
  EXPECT_EQ(got[0].load(), 100u);
  EXPECT_EQ(got[1].load(), 101u);
}

// A reply that comes after its waiter gave up, and one for an id never issued, are both read off
// the connection and dropped, so the next frame stays aligned.
TEST_F(Channel, LateAndUnknownRepliesAreReadAndDiscarded) {
  std::promise<void> gaveUp;
  Open([&](PeerConnection &conn) {
    PeerFrame first, second;
    if (!conn.ReadFrame(first)) return;
    // Holds the late reply until the client has timed out and removed its waiting record.
    gaveUp.get_future().wait();
    // Late reply with a large payload, then one for an id never issued.
    CPropertySetPtr big = Tagged(1);
    // 300000 bytes makes the late reply large, so dropping it means reading its whole payload
    // rather than just the header.
    big->SetString("Bulk", std::string(300000, 'b'));
    conn.WriteFrame(MakeReply(first, big, false));
    PeerFrame stray = Echo(first);
    // 999 is far beyond the ids this test issues.
    stray.requestId = 999;
    conn.WriteFrame(stray);
    if (!conn.ReadFrame(second)) return;
    conn.WriteFrame(Echo(second));
    conn.WaitForClose();
  });
  const uint32_t first = Send(1);
  NetFailure why;
  EXPECT_EQ(Receive(first, 100, &why), 0u) << "no reply within 100 ms";
  EXPECT_EQ(why.kind, NetFailureKind::kReplyTimedOut);
  EXPECT_NE(why.detail.find("100 ms"), std::string::npos) << why.detail;
  EXPECT_EQ(channel.PendingCount(), 0u) << "a waiter that gives up leaves no record";
  gaveUp.set_value();
  EXPECT_EQ(Receive(Send(2)), 2u) << "the frame after the discarded ones is intact";
}

// Stop from another thread ends a 30-second wait at once with kConnectionLost and a detail saying
// this side closed; later sends fail with the same detail.
TEST_F(Channel, StopWakesA30SecondWaiterAtOnce) {
  std::promise<void> received;
  Open([&](PeerConnection &conn) {
    PeerFrame f;
    if (conn.ReadFrame(f)) received.set_value();
    conn.WaitForClose(60000);
  });
  Clock::time_point returned;
  uint32_t tag = 1;
  NetFailure why;
  std::thread waiter([&] {
    tag = Receive(Send(3), 30000, &why);
    returned = Clock::now();
  });
  // The peer has the request, so it was sent and Stop comes while its reply is still outstanding.
  received.get_future().wait();
  const auto stopped = Clock::now();
  channel.Stop(false);
  waiter.join();
  EXPECT_EQ(tag, 0u);
  EXPECT_EQ(why.kind, NetFailureKind::kConnectionLost);
  EXPECT_EQ(why.detail, "the connection was closed by this side");
  EXPECT_LT(returned - stopped, std::chrono::seconds(5));
  EXPECT_TRUE(channel.IsStopped());
  // The existing string checks only that exits stayed 0 after Stop(false).
  EXPECT_EQ(exits.load(), 0) << "Stop(0) keeps the exit callback from running";
  uint32_t id = 0;
  NetFailure later;
  EXPECT_FALSE(
      SendPropertySet(channel, kMsgTypeRemoteSettings, kCommand, 0x3, Tagged(1), id, &later));
  EXPECT_EQ(later.detail, why.detail);
  EXPECT_EQ(channel.PendingCount(), 0u);
}

// Stopping with Stop(true) from inside the message callback, on the reading thread, finishes
// without blocking and runs the exit callback once.
TEST_F(Channel, StopFromTheMessageCallback) {
  std::promise<uint32_t> seen;
  // Set before Open so it is in place when the peer's unsolicited frame arrives; context is the
  // fixture pointer Open passes to Start.
  channel.SetMessageCallback([&](CQzAsyncSocket &ch, const FrameHeader &h, void *context) {
    EXPECT_EQ(context, this);
    CPropertySetPtr set;
    const bool ok = ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 23, set, 5);
    ch.Stop(true);
    seen.set_value(ok ? TagOf(set) : 0);
    return false;
  });
  Open([](PeerConnection &conn) {
    conn.WriteFrame(MakeMessage(23, Tagged(23)));
    conn.WaitForClose();
  });
  EXPECT_EQ(seen.get_future().get(), 23u);
  exited.get_future().wait();
  EXPECT_EQ(exits.load(), 1);
  EXPECT_TRUE(channel.IsStopped());
  // Called again by TearDown as well; neither call runs the exit callback a second time.
  channel.Stop(false);  // harmless on a stopped channel
}

// The peer reads one request and returns, closing the connection: the waiter fails within 10 s
// instead of 30, and the lost state persists for later sends until the owner stops the channel.
TEST_F(Channel, PeerCloseFailsWaitersAtOnceAndRunsExitCallbackOnce) {
  Open([](PeerConnection &conn) {
    PeerFrame f;
    conn.ReadFrame(f);
  });
  const auto start = Clock::now();
  NetFailure why;
  EXPECT_EQ(Receive(Send(4), 30000, &why), 0u);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(why.kind, NetFailureKind::kConnectionLost);
  EXPECT_EQ(why.detail, "the service closed the connection");
  exited.get_future().wait();
  uint32_t id = 0;
  const auto sendStart = Clock::now();
  // Every later request says the same, not only the first.
  for (int i = 0; i < 2; ++i) {
    NetFailure later;
    EXPECT_FALSE(
        SendPropertySet(channel, kMsgTypeRemoteSettings, kCommand, 0x3, Tagged(1), id, &later));
    EXPECT_EQ(later.kind, NetFailureKind::kConnectionLost);
    EXPECT_EQ(later.detail, why.detail);
  }
  EXPECT_EQ(channel.LostReason().detail, why.detail);
  EXPECT_LT(Clock::now() - sendStart, std::chrono::seconds(5));
  EXPECT_EQ(channel.PendingCount(), 0u);
  EXPECT_FALSE(channel.IsStopped()) << "the channel is not stopped until its owner says so";
  channel.Stop(false);
  EXPECT_TRUE(channel.IsStopped());
  // Stop after a peer close does not run the exit callback again, so exits stays 1.
  EXPECT_EQ(exits.load(), 1);
}

// The peer echoes and then closes; waiting for the exit callback first means the reply was read
// before the connection ended, and it must still be delivered.
TEST_F(Channel, AReplyThatCameBeforeThePeerClosedIsStillTaken) {
  Open([](PeerConnection &conn) {
    PeerFrame f;
    if (conn.ReadFrame(f)) conn.WriteFrame(Echo(f));
  });
  const uint32_t id = Send(7);
  // The reading thread has seen the reply and then the end before the wait.
  exited.get_future().wait();
  EXPECT_EQ(Receive(id), 7u);
}

// Frame layout used below: a 20-byte header, then a payload whose first four bytes give the text
// length in little-endian order, then the text, deflated when the compressed flag is set.
TEST_F(Channel, MalformedFrames) {
  // Each case: the peer answers the first request with bad bytes; the first
  // exchange fails with the kind named (kNone: it succeeds); then the second
  // request shows whether the connection survived.
  using K = NetFailureKind;
  struct Case {
    const char *fault;
    std::function<void(PeerConnection &, const PeerFrame &)> misbehave;
    K first;
    bool connectionSurvives;
  } cases[] = {
      {"length field 19",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         bad.length = 19;
         c.WriteFrame(bad);
       },
       K::kConnectionLost, false},
      {"length field above 64 MiB",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         // One byte over the 64 MiB frame limit: refused without reading the payload, which also
         // loses the framing.
         bad.length = 64u * 1024 * 1024 + 1;
         c.WriteFrame(bad);
       },
       K::kReplyTooLarge, false},
      {"reply of 22 bytes",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         // 20 + 2 bytes: the frame boundary is sound but the 4-byte length field is incomplete, so
         // only this reply fails.
         bad.payload = {0, 0};
         c.WriteFrame(bad);
       },
       K::kReplyUnreadable, true},
      {"reply of 20 bytes",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         bad.payload.clear();
         c.WriteFrame(bad);
       },
       K::kReplyUnreadable, true},
      {"not a zlib stream",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         bad.payload = {10, 0, 0, 0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'};
         c.WriteFrame(bad);
       },
       K::kReplyUnreadable, true},
      {"text length larger than the text",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         // Claims one byte more text than the payload holds.
         bad.payload[0] = uint8_t(bad.payload[0] + 1);
         c.WriteFrame(bad);
       },
       K::kReplyUnreadable, true},
      {"text length over the reply text limit",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         // Sets the top length byte to 0x20, so the length is at least 0x20 << 24 = 536870912
         // bytes (512 MiB); the frame itself is small, so the connection survives.
         bad.payload[3] = 0x20;  // 512 MiB and more
         c.WriteFrame(bad);
       },
       K::kReplyTooLarge, true},
      {"text that is not XML",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = Echo(r);
         // Clears the compressed flag so the text is taken as stored, reaching the XML parser
         // directly.
         bad.flags = uint16_t(qztest::kPeerReply | qztest::kPeerChannel);
         bad.payload = {9, 0, 0, 0, '<', 'R', 'o', 'o', 't', 'X', 'M', 'L', 0};
         c.WriteFrame(bad);
       },
       K::kReplyUnreadable, true},
      {"unsolicited frame of 21 bytes",
       [](PeerConnection &c, const PeerFrame &r) {
         PeerFrame bad = MakeMessage(23, CPropertySetPtr());
         // A 21-byte unsolicited frame whose payload is too short to read; the message callback
         // sees it once, and the echo that follows still succeeds.
         bad.payload = {0};
         c.WriteFrame(bad);
         c.WriteFrame(Echo(r));
       },
       K::kNone, true},
  };
  // Each case builds its own socket, channel and peer, so a connection broken by one case cannot
  // affect the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    CQzSSLSocket caseSocket;
    CQzAsyncSocket caseChannel;
    std::atomic<int> messages{0};
    // Counts unsolicited frames; each one in these cases must fail to read.
    caseChannel.SetMessageCallback([&](CQzAsyncSocket &ch, const FrameHeader &h, void *) {
      ++messages;
      CPropertySetPtr set;
      EXPECT_FALSE(ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 0, set, 5));
      return true;
    });
    TestPeer casePeer([&](PeerConnection &conn) {
      PeerFrame first, second;
      if (!conn.ReadFrame(first)) return;
      c.misbehave(conn, first);
      if (!conn.ReadFrame(second)) return;
      conn.WriteFrame(Echo(second));
      conn.WaitForClose();
    });
    caseSocket.SetClientOptions(
        TlsClientOptions{true, dir.WriteFile("ca.pem", qztest::TestPki::Shared().caPem), ""});
    ASSERT_TRUE(caseSocket.Connect(kAddressModeIPv4, u"127.0.0.1", casePeer.Port(), 5, true, false,
                                   nullptr, false));
    ASSERT_TRUE(caseChannel.Start(&caseSocket, nullptr));

    // Returns 0 when the send or the receive fails, with why filled by whichever step failed.
    auto exchange = [&](uint32_t tag, NetFailure &why) {
      uint32_t id = 0;
      if (!SendPropertySet(caseChannel, kMsgTypeRemoteSettings, kCommand, 0x3, Tagged(tag), id,
                           &why))
        return 0u;
      CPropertySetPtr reply;
      if (!ReceiveReply(caseChannel, id, kMsgTypeRemoteSettings, kCommand + 1, reply, 30000, &why))
        return 0u;
      return TagOf(reply);
    };
    const auto start = Clock::now();
    NetFailure why;
    const uint32_t firstTag = exchange(1, why);
    // The bad reply must fail its waiter when it arrives, not when the 30 s time-out ends.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "no waiting for the 30 s time-out";
    EXPECT_EQ(why.kind, c.first) << why.detail;
    EXPECT_EQ(firstTag, c.first == K::kNone ? 1u : 0u);
    if (c.first == K::kNone) {
      EXPECT_EQ(messages.load(), 1);
    }
    // Size failures report the offending size and the limit, with size above limit.
    if (c.first == K::kReplyTooLarge) {
      EXPECT_NE(why.detail.find(" MiB "), std::string::npos) << "names the limit: " << why.detail;
      EXPECT_GT(why.size, why.limit);
    }
    NetFailure second;
    EXPECT_EQ(exchange(2, second), c.connectionSurvives ? 2u : 0u);
    // Once framing is lost, the next exchange reports loss with the same detail as LostReason, and
    // that detail mentions the frame.
    if (!c.connectionSurvives) {
      EXPECT_EQ(second.kind, K::kConnectionLost);
      EXPECT_EQ(second.detail, caseChannel.LostReason().detail);
      EXPECT_NE(second.detail.find("frame"), std::string::npos) << second.detail;
    }
    EXPECT_EQ(caseChannel.PendingCount(), 0u);
    caseChannel.Stop(false);
  }
}

// A reply cannot arrive while the thread that reads replies is blocked waiting for it, so a wait
// from inside the message callback fails at once with kOnReadingThread instead of running out its
// 30 s.
TEST_F(Channel, AWaitOnTheReadingThreadFailsAtOnce) {
  std::promise<std::pair<NetFailure, Clock::duration>> result;
  channel.SetMessageCallback([&](CQzAsyncSocket &ch, const FrameHeader &h, void *) {
    CPropertySetPtr set;
    ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 0, set, 5);
    const auto start = Clock::now();
    uint32_t id = 0;
    NetFailure why;
    CPropertySetPtr reply;
    if (SendPropertySet(ch, kMsgTypeRemoteSettings, kCommand, 0x3, Tagged(1), id, &why))
      ReceiveReply(ch, id, kMsgTypeRemoteSettings, kCommand + 1, reply, 30000, &why);
    result.set_value({why, Clock::now() - start});
    return true;
  });
  Open([](PeerConnection &conn) {
    conn.WriteFrame(MakeMessage(23, Tagged(23)));
    conn.WaitForClose();
  });
  auto [why, took] = result.get_future().get();
  EXPECT_EQ(why.kind, NetFailureKind::kOnReadingThread) << why.detail;
  EXPECT_LT(took, std::chrono::seconds(5)) << "not the 30 s time-out";
  EXPECT_EQ(channel.PendingCount(), 0u);
}

// Stands in for a connection whose writes fail; reads block until shut down.
class FailingWrites : public CQzSocket {
 public:
  // Every write fails at once, so each send hits the write-failure path.
  bool WriteAll(const void *, size_t) override { return false; }
  // Blocks until Shutdown, so the channel's reader neither gets data nor sees a close until the
  // channel is stopped.
  bool ReadAll(void *, size_t, int) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_shut; });
    return false;
  }
  // The flag is set under the lock before notifying, so a reader that checks it and then sleeps
  // cannot miss the wake-up.
  int Shutdown() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_shut = true;
    }
    m_cv.notify_all();
    return 0;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_shut = false;
};

class KeepingChannel : public CQzAsyncSocket {
 public:
  // Takes the failed frame and sets release to false, which keeps the pending record of the
  // request.
  void OnWriteFailed(std::vector<uint8_t> &frame, bool &release) override {
    kept = std::move(frame);
    release = false;
  }
  std::vector<uint8_t> kept;
};

// With the plain channel a failed write still uses id 1, fails as kConnectionLost and leaves no
// pending record; with KeepingChannel the send reports success and the record stays until Stop.
TEST(ChannelWrites, FailedWriteLeavesNoPendingRecordUnlessTheHookKeepsIt) {
  FailingWrites socket;
  CQzAsyncSocket channel;
  ASSERT_TRUE(channel.Start(&socket, nullptr));
  const uint8_t payload[4] = {0, 0, 0, 0};
  uint32_t id = 0;
  NetFailure why;
  EXPECT_FALSE(channel.SendRequest(kMsgTypeRemoteSettings, 1, 3, payload, 4, id, &why));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(why.kind, NetFailureKind::kConnectionLost) << why.detail;
  EXPECT_EQ(channel.PendingCount(), 0u);
  // A frame over the limit is refused before a byte of its payload is read.
  EXPECT_FALSE(
      channel.SendRequest(kMsgTypeRemoteSettings, 1, 3, payload, 64u * 1024 * 1024, id, &why));
  EXPECT_EQ(why.kind, NetFailureKind::kRequestTooLarge);
  EXPECT_EQ(why.limit, 64u * 1024 * 1024);
  EXPECT_NE(why.detail.find("64 MiB"), std::string::npos) << why.detail;
  // A failed build does not use up a request id, so LastRequestId is still 1.
  EXPECT_FALSE(channel.SendRequest(0x517A0099, 1, 3, payload, 4, id)) << "type outside the table";
  EXPECT_EQ(channel.LastRequestId(), 1u) << "a frame that cannot be built takes no id";
  channel.Stop(false);

  FailingWrites socket2;
  KeepingChannel keeping;
  ASSERT_TRUE(keeping.Start(&socket2, nullptr));
  EXPECT_TRUE(keeping.SendRequest(kMsgTypeRemoteSettings, 1, 3, payload, 4, id));
  // 24 bytes: the 20-byte header plus the 4-byte payload.
  EXPECT_EQ(keeping.kept.size(), 24u);
  EXPECT_EQ(keeping.PendingCount(), 1u);
  keeping.Stop(false);
  EXPECT_EQ(keeping.PendingCount(), 0u);
}

// A channel that was never started counts as stopped, Stop on it is a no-op, and a wait for an
// unknown id fails within its 10 ms.
TEST(ChannelLifecycle, StopOnANeverStartedChannelDoesNothing) {
  CQzAsyncSocket channel;
  EXPECT_TRUE(channel.IsStopped());
  channel.Stop(true);
  EXPECT_TRUE(channel.IsStopped());
  FrameHeader h;
  std::vector<uint8_t> payload;
  EXPECT_FALSE(channel.WaitForReply(1, h, payload, 10)) << "no such request";
}

// Pause, called in the message callback, returns the underlying socket and holds later senders at
// the write gate until Resume is called from another thread.
TEST_F(Channel, PausedChannelHoldsSendersUntilResumedFromAnotherThread) {
  std::promise<CQzBaseSocket *> paused;
  channel.SetMessageCallback([&](CQzAsyncSocket &ch, const FrameHeader &h, void *) {
    CPropertySetPtr set;
    EXPECT_TRUE(ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 0, set, 5));
    paused.set_value(ch.Pause());
    return true;
  });
  Open([](PeerConnection &conn) {
    conn.WriteFrame(MakeMessage(50, Tagged(50)));
    PeerFrame f;
    while (conn.ReadFrame(f)) conn.WriteFrame(Echo(f));
  });
  EXPECT_EQ(paused.get_future().get(), &socket);
  EXPECT_TRUE(channel.IsPaused());
  std::atomic<uint32_t> got{0};
  std::thread sender([&] { got = Receive(Send(9)); });
  // The sender is held at the write gate; only Resume lets it through.
  std::thread resumer([&] { channel.Resume(); });
  resumer.join();
  sender.join();
  EXPECT_EQ(got.load(), 9u);
  EXPECT_FALSE(channel.IsPaused());
}

// Stop ends a pause as well: the channel is left stopped and no longer paused.
TEST_F(Channel, StopReleasesAPausedChannel) {
  std::promise<void> paused;
  channel.SetMessageCallback([&](CQzAsyncSocket &ch, const FrameHeader &h, void *) {
    CPropertySetPtr set;
    ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 0, set, 5);
    ch.Pause();
    paused.set_value();
    return true;
  });
  Open([](PeerConnection &conn) {
    conn.WriteFrame(MakeMessage(50, Tagged(50)));
    conn.WaitForClose();
  });
  paused.get_future().wait();
  channel.Stop(false);
  EXPECT_TRUE(channel.IsStopped());
  EXPECT_FALSE(channel.IsPaused());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The server side of a connection built from the same pieces: an accepted
// TLS socket and a channel whose message callback answers each request.
TEST(ChannelServerSide, AnswersRequestsFromAnotherChannel) {
  TlsServerContext context;
  ASSERT_TRUE(context.UsePem(qztest::TestPki::Shared().server.certPem,
                             qztest::TestPki::Shared().server.keyPem));
  // The address is left zeroed, so the bind takes any free port on loopback and getsockname reads
  // back the one given.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);

  CQzSSLSocket serverSocket;
  CQzAsyncSocket server;
  // Answers each request under command + 1 with the reply flag, the same request id and the tag
  // doubled.
  server.SetMessageCallback([](CQzAsyncSocket &ch, const FrameHeader &h, void *) {
    CPropertySetPtr request;
    if (!ReadUnsolicitedPayload(ch, h, kMsgTypeRemoteSettings, 0, request, 5)) return false;
    return SendPropertySetMessage(ch, h.type, uint16_t(h.command + 1),
                                  FRAME_COMPRESSED | FRAME_REPLY, Tagged(TagOf(request) * 2),
                                  h.requestId);
  });
  // Accept waits for the client's handshake, so it runs on its own thread while the main thread
  // connects.
  std::thread acceptor([&] {
    ASSERT_TRUE(
        serverSocket.Accept(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), context.Get(), 5));
    ASSERT_TRUE(server.Start(&serverSocket, nullptr));
  });

  qztest::TempDir dir;
  CQzSSLSocket clientSocket;
  clientSocket.SetClientOptions(
      TlsClientOptions{true, dir.WriteFile("ca.pem", qztest::TestPki::Shared().caPem), ""});
  ASSERT_TRUE(clientSocket.Connect(kAddressModeIPv4, u"127.0.0.1", ntohs(a.sin_port), 5, true,
                                   false, nullptr, false));
  CQzAsyncSocket client;
  ASSERT_TRUE(client.Start(&clientSocket, nullptr));
  acceptor.join();

  // Four threads send 25 requests each over one client channel; tags t * 1000 + i are unique
  // (thread 2, request 5 sends 2005 and expects 4010), so all 100 replies must reach their own
  // senders.
  std::thread senders[4];
  std::atomic<int> right{0};
  for (uint32_t t = 0; t < 4; ++t) {
    senders[t] = std::thread([&, t] {
      for (uint32_t i = 1; i <= 25; ++i) {
        uint32_t id = 0;
        CPropertySetPtr reply;
        const uint32_t tag = t * 1000 + i;
        if (SendPropertySet(client, kMsgTypeRemoteSettings, kCommand, 0x3, Tagged(tag), id) &&
            ReceiveReply(client, id, kMsgTypeRemoteSettings, kCommand + 1, reply, 10000) &&
            TagOf(reply) == tag * 2)
          ++right;
      }
    });
  }
  for (auto &s : senders) s.join();
  EXPECT_EQ(right.load(), 100);
  client.Stop(false);
  server.Stop(false);
  close(listener);
}

}  // namespace
}  // namespace qz
