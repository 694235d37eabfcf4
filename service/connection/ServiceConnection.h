// One client connection of the service. Its worker thread runs the TLS
// handshake, starts the message channel (whose reading thread turns each
// request into a reply through the command processor) and then writes
// the outgoing frames from a queue, all that wait in one write, so that a
// client that does not read stalls only itself. Notifications alone wait up
// to a millisecond for others to share their write. Replies and notifications
// share the queue; a queue that grows past its limit drops the connection
// (logged). A small reply that finds the queue empty, nothing being written
// and everything sent before received is written by the reading thread
// itself: a request and its reply then cost no hand-over between threads.
//
// Until it logs on, a client is held to small frames (a logon needs a few
// KB); the server drops it when it does not log on in time. No reply leaves
// that the client would refuse: one over the frame limit becomes an error
// reply that names the limit.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/CommandProcessor.h"
#include "net/AsyncSocket.h"
#include "net/Frame.h"
#include "net/SSLSocket.h"

namespace qzsettd {

class ServiceConnection {
 public:
  struct Settings {
    int handshakeTimeoutSeconds = 10;
    int logonTimeoutSeconds = 30;  // from accept (or logoff) to a logon; the server enforces it
    int payloadTimeoutSeconds = 30;
    size_t maxQueuedBytes = 32u * 1024u * 1024u;  // one reply may exceed it alone
    uint32_t maxLogonFrame = 16u * 1024u;         // whole frame, before logon
    uint32_t maxLogonText = 64u * 1024u;          // declared XML text, before logon
    uint32_t maxRequestFrame = qz::kFrameMaxLength;
    uint32_t maxReplyFrame = qz::kFrameMaxLength;
  };
  using Clock = std::chrono::steady_clock;
  // Runs on a reading thread after each command that changed objects.
  using ChangeSink = std::function<void(const ServiceConnection &sender,
                                        const std::vector<ObjectChange> &changes)>;
  // Runs on the worker thread as its last act.
  using FinishedSink = std::function<void()>;
  // Runs on a reading thread after each command that has server messages
  // for other sessions.
  using MessageSink = std::function<void(const std::vector<MessageDelivery> &messages)>;

  // Takes over the accepted descriptor.
  ServiceConnection(int accepted, SSL_CTX *context, CommandProcessor &processor,
                    const Settings &settings, ChangeSink changes, FinishedSink finished);
  ~ServiceConnection();  // after RequestStop and Join
  ServiceConnection(const ServiceConnection &) = delete;
  ServiceConnection &operator=(const ServiceConnection &) = delete;

  bool Start();
  // From any thread: ends the connection soon; Join waits for it.
  void RequestStop();
  // RequestStop with a log line saying why.
  void Drop(const char *why);
  void Join();
  bool Finished() const { return m_finished.load(); }
  bool Stopping();

  // A whole frame (header included), shared by every queue it is in.
  using SharedFrame = std::shared_ptr<const std::vector<uint8_t>>;
  // The frame of an object-change notification, built once for every
  // session that receives it; nullptr when it cannot be encoded.
  static SharedFrame NotificationFrame(const ObjectChange &change);
  // Whether this session asked for object-change notifications.
  bool Subscribed() const { return m_subscribed.load(); }
  // Queues a notification (NotificationFrame) when this session subscribed.
  void Notify(const SharedFrame &frame);
  // Waits until the request in hand (if any) is answered and every queued
  // frame is written, or the deadline; false when something is left.
  bool Drain(Clock::time_point deadline);
  // Before Start.
  void SetMessageSink(MessageSink sink) { m_messageSink = std::move(sink); }
  // Queues a server message for this connection's session.
  void Deliver(const MessageDelivery &message);
  // The session id at the last command; 0 when not logged on.
  uint32_t SessId() const { return m_sessId.load(); }
  bool LoggedOn() const { return m_sessId.load() != 0; }
  const std::string &Peer() const { return m_peer; }
  // Since when the connection waits for a logon (accept, or the last logoff).
  Clock::time_point WaitingSince() const;

 private:
  void Run();
  void WriteLoop();
  // Writes frames on the channel; false (logged) when the connection failed.
  bool Write(const uint8_t *bytes, size_t length);
  // Whether everything written so far has reached the client.
  bool SendBufferEmpty() const;
  bool OnMessage(qz::CQzAsyncSocket &channel, const qz::FrameHeader &header);
  void OnRefusedFrame(const qz::FrameHeader &header);
  // Encodes the reply, or an error reply naming the limit it would pass.
  void QueueReply(const qz::FrameHeader &request, const PropertySets::CPropertySetPtr &reply);
  void QueueError(const qz::FrameHeader &request, uint32_t code, const std::string &message,
                  uint32_t limit);
  // False when the connection is being dropped (stopped, or the queue full).
  // `reply`: written at once on this thread when nothing waits before it.
  bool Push(SharedFrame frame, bool reply = false);
  // Who the log lines are about; on the reading thread.
  std::string Who() const;

  int m_accepted;  // handed to the TLS socket at the handshake
  int m_wakeFd;    // a duplicate kept only to shut the connection down from outside
  SSL_CTX *m_context;
  CommandProcessor &m_processor;
  Settings m_settings;
  ChangeSink m_changeSink;
  FinishedSink m_finishedSink;
  MessageSink m_messageSink;
  std::string m_peer;  // the client's address; fixed at construction
  std::atomic<Clock::rep> m_waitingSince;

  qz::CQzSSLSocket m_socket;
  qz::CQzAsyncSocket m_channel;
  std::thread m_worker;

  SessionState m_session;  // used by the reading thread only
  std::atomic<uint32_t> m_sessId{0};
  std::atomic<bool> m_subscribed{false};

  std::mutex m_queueMutex;
  std::condition_variable m_work;  // for the worker: frames to write, or its end
  std::condition_variable m_idle;  // for Drain: a request answered, a write done
  struct Outgoing {
    SharedFrame frame;
    bool reply;
  };
  std::deque<Outgoing> m_queue;  // guarded by m_queueMutex
  size_t m_queuedReplies = 0;    // replies in m_queue; guarded by m_queueMutex
  bool m_gathering = false;      // the worker lets notifications gather; guarded by m_queueMutex
  size_t m_queuedBytes = 0;      // guarded by m_queueMutex
  bool m_stop = false;           // guarded by m_queueMutex
  bool m_writing =
      false;  // frames are being written (one writer at a time); guarded by m_queueMutex
  bool m_handling =
      false;  // a request is in hand, its reply not yet queued; guarded by m_queueMutex
  bool m_readerDone = false;  // guarded by m_queueMutex
  std::atomic<bool> m_finished{false};
};

// The client's address of an accepted descriptor, as text ("?" when unknown).
std::string PeerAddress(int fd);

}  // namespace qzsettd
