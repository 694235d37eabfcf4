// One client connection of the service. Its worker thread runs the TLS
// handshake, starts the message channel (whose reading thread turns each
// request into a reply through the command processor) and then writes
// every outgoing frame from a queue, so that a client that does not read
// stalls only itself. Replies and notifications share the queue; a queue
// that grows past its limit drops the connection.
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
    uint32_t maxLogonFrame = 16u * 1024u;          // whole frame, before logon
    uint32_t maxLogonText = 64u * 1024u;           // declared XML text, before logon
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

  // Queues an object-change notification when this session subscribed.
  void Notify(const ObjectChange &change);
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
  struct OutFrame {
    uint16_t command;
    uint16_t flags;
    uint32_t requestId;
    std::vector<uint8_t> payload;
  };

  void Run();
  void WriteLoop();
  bool OnMessage(qz::CQzAsyncSocket &channel, const qz::FrameHeader &header);
  void OnRefusedFrame(const qz::FrameHeader &header);
  // Encodes the reply, or an error reply naming the limit it would pass.
  void QueueReply(const qz::FrameHeader &request, const PropertySets::CPropertySetPtr &reply);
  void QueueError(const qz::FrameHeader &request, uint32_t code, const std::string &message,
                  uint32_t limit);
  // False when the connection is being dropped (stopped, or the queue full).
  bool Push(OutFrame frame);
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
  std::condition_variable m_queueChanged;
  std::deque<OutFrame> m_queue;  // guarded by m_queueMutex
  size_t m_queuedBytes = 0;      // guarded by m_queueMutex
  bool m_stop = false;           // guarded by m_queueMutex
  bool m_readerDone = false;     // guarded by m_queueMutex
  std::atomic<bool> m_finished{false};
};

// The client's address of an accepted descriptor, as text ("?" when unknown).
std::string PeerAddress(int fd);

}  // namespace qzsettd
