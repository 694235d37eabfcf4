/*
 * Runs one client connection. A worker thread does the TLS handshake, starts the channel, whose
 * callbacks handle each request, and then becomes the writer that drains the outgoing queue.
 * Replies, notifications and delivered messages all enter through Push under m_queueMutex. Push
 * writes a small reply at once on the calling thread and queues everything else for WriteLoop to
 * batch. The flags m_writing, m_handling and m_stop, with m_work and m_idle, keep writes one at a
 * time and let Drain wait for quiet. RequestStop wakes any blocked step through a second
 * descriptor, after which Run ends the session and calls the finished sink.
 */
#include "connection/ServiceConnection.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "commands/ServiceErrors.h"
#include "common/ServiceLog.h"
#include "connection/PeerAddress.h"
#include "core/PropertySetXml.h"
#include "core/RootXml.h"
#include "net/PropertySetMessages.h"
#include "net/PropertySetPayload.h"
#include "net/RemoteSettCommands.h"
#include "net/SocketRoutines.h"
#include "platform/TextConv.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

constexpr uint16_t kReplyFlags = qz::FRAME_REPLY | qz::FRAME_COMPRESSED;

// The error reply is Result with ErrCode, ErrEx 0 and ErrInfo, which holds the message and, only
// when nonzero, the limit the client ran into.
CPropertySetPtr ErrorReply(uint32_t code, const std::string &message, uint32_t limit) {
  CPropertySetPtr info = CPropertySet::Create();
  info->SetWString("Msg", qz::Utf8ToUtf16(message));
  if (limit != 0) info->SetUInt32("Limit", limit);
  CPropertySetPtr status = CPropertySet::Create();
  status->SetUInt32("ErrCode", code);
  status->SetUInt32("ErrEx", 0);
  status->SetPropertySet("ErrInfo", info);
  CPropertySetPtr reply = CPropertySet::Create();
  reply->SetPropertySet("Result", status);
  return reply;
}

// Length of the set's XML text with its NUL, for the reason of a failed
// encoding; 0 when even that cannot be written.
size_t TextLength(const CPropertySetPtr &set) {
  // A set the XML writer cannot write makes it throw, and that is reported as 0.
  try {
    return PropertySets::PropertySetToXmlUtf8(set, PropertySets::kRootXml).size() + 1;
  } catch (...) {
    return 0;
  }
}

// Frames written in one go at most, unless one frame alone is larger.
constexpr size_t kMaxWriteBatch = 256u * 1024u;
// A reply the reading thread may write itself: it fits into an empty send
// buffer, so the write cannot block on a client that does not read.
constexpr size_t kDirectReplyLimit = 8u * 1024u;
// With only notifications waiting, the worker lets more join them for this
// long (or until this many bytes wait, or a reply comes): a busy service then
// writes, and its clients read, them a few at a time instead of one by one.
constexpr auto kNotificationGather = std::chrono::milliseconds(1);
constexpr size_t kGatherBytes = 64u * 1024u;

// Header and payload in one buffer; nullptr when the frame cannot be built.
ServiceConnection::SharedFrame WholeFrame(uint16_t command, uint16_t flags, uint32_t requestId,
                                          const std::vector<uint8_t> &payload) {
  qz::FrameHeader header;
  if (!qz::BuildFrameHeader(qz::kMsgTypeRemoteSettings, command, flags, payload.size(), requestId,
                            header))
    return nullptr;
  // One allocation holds the header and the payload, so the frame goes out in one write and can be
  // shared between connections.
  auto frame = std::make_shared<std::vector<uint8_t>>(qz::kFrameHeaderSize + payload.size());
  qz::EncodeFrameHeader(header, frame->data());
  std::copy(payload.begin(), payload.end(), frame->begin() + qz::kFrameHeaderSize);
  return frame;
}

}  // namespace

std::string PeerAddress(int fd) {
  const std::u16string text = qz::SocketAddressText(fd, true, nullptr);
  // An address that cannot be read shows as "?" in the log.
  return text.empty() ? std::string("?") : qz::Utf16ToUtf8(text);
}

ServiceConnection::ServiceConnection(int accepted, SSL_CTX *context, CommandProcessor &processor,
                                     const Settings &settings, ChangeSink changes,
                                     FinishedSink finished)
    : m_accepted(accepted),
      m_wakeFd(dup(accepted)),
      m_context(context),
      m_processor(processor),
      m_settings(settings),
      m_changeSink(std::move(changes)),
      m_finishedSink(std::move(finished)),
      m_peer(PeerAddress(accepted)),
      m_waitingSince(Clock::now().time_since_epoch().count()) {
  m_session.peer = m_peer;
}

ServiceConnection::~ServiceConnection() {
  RequestStop();
  Join();
  // Run sets m_accepted to -1, so this closes only a socket Run never took, as when Start failed
  // or was never called.
  if (m_accepted >= 0) close(m_accepted);  // never handed to the socket
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool ServiceConnection::Start() {
  // Fails when the descriptor could not be duplicated or the thread could not be created; the
  // destructor then closes the socket.
  if (m_wakeFd < 0) return false;
  try {
    m_worker = std::thread(&ServiceConnection::Run, this);
  } catch (...) {
    return false;
  }
  return true;
}

void ServiceConnection::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_stop = true;
  }
  m_work.notify_all();
  m_idle.notify_all();
  // Wakes a handshake, a blocked read and a blocked write alike.
  if (m_wakeFd >= 0) shutdown(m_wakeFd, SHUT_RDWR);
}

void ServiceConnection::Drop(const char *why) {
  ServiceLog(kSvcInfo, "Dropping the connection from %s: %s", m_peer.c_str(), why);
  RequestStop();
}

bool ServiceConnection::Stopping() {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return m_stop;
}

void ServiceConnection::Join() {
  if (m_worker.joinable()) m_worker.join();
}

ServiceConnection::Clock::time_point ServiceConnection::WaitingSince() const {
  return Clock::time_point(Clock::duration(m_waitingSince.load()));
}

std::string ServiceConnection::Who() const {
  if (!m_session.loggedOn) return m_peer + " (not logged on)";
  return "session " + std::to_string(m_session.sessId) + " of " + m_session.user + " at " + m_peer;
}

void ServiceConnection::Run() {
  const int fd = m_accepted;
  // Cleared first, so the destructor never closes a descriptor that the TLS socket now closes.
  m_accepted = -1;  // the TLS socket owns it from here, also on failure
  m_session.peerAddress = PeerIPv4Address(fd);
  if (m_socket.Accept(fd, m_context, m_settings.handshakeTimeoutSeconds)) {
    m_channel.SetMessageCallback([this](qz::CQzAsyncSocket &channel, const qz::FrameHeader &header,
                                        void *) { return OnMessage(channel, header); });
    m_channel.SetRefusedFrameCallback([this](qz::CQzAsyncSocket &, const qz::FrameHeader &header,
                                             void *) { OnRefusedFrame(header); });
    // When reading ends, the worker is woken so it can send what is still queued and return.
    m_channel.SetExitCallback([this] {
      {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_readerDone = true;
      }
      m_work.notify_all();
    });
    // Until logon, frames are capped at the logon limit; OnMessage raises the cap after a
    // successful logon.
    m_channel.SetMaxFrameLength(m_settings.maxLogonFrame);
    if (m_channel.Start(&m_socket, this)) {
      WriteLoop();
    }
    m_channel.Stop(false);
  } else if (!Stopping()) {
    if (m_socket.HandshakeTimedOut())
      ServiceLog(kSvcInfo, "Dropping the connection from %s: no TLS handshake within %d s",
                 m_peer.c_str(), m_settings.handshakeTimeoutSeconds);
    else  // most often a client that does not trust the certificate
      ServiceLog(kSvcInfo, "TLS handshake with %s failed: %s", m_peer.c_str(),
                 m_socket.HandshakeError().c_str());
  }
  // Runs whether or not the handshake succeeded. Clearing the subscription makes later Notify
  // calls return at once.
  m_processor.EndSession(m_session);
  m_subscribed = false;
  m_sessId = 0;
  m_socket.Close();
  m_finished = true;
  if (m_finishedSink) m_finishedSink();
}

bool ServiceConnection::Write(const uint8_t *bytes, size_t length) {
  if (m_channel.SendFrames(bytes, length)) return true;
  ServiceLog(kSvcDebug, "Write to %s failed; dropping the connection", m_peer.c_str());
  return false;
}

void ServiceConnection::WriteLoop() {
  std::vector<SharedFrame> batch;
  for (;;) {
    batch.clear();
    {
      std::unique_lock<std::mutex> lock(m_queueMutex);
      // A reply being written by the reading thread goes first.
      m_work.wait(lock, [this] {
        // Waits while another thread writes, so the worker and a direct reply in Push never write
        // at the same time.
        return m_stop || (m_readerDone && !m_writing) || (!m_queue.empty() && !m_writing);
      });
      // A stop returns even with frames queued. A finished reader with frames still queued falls
      // through and sends them.
      if (m_stop || m_queue.empty()) return;  // replies to a closed reader still go out first
      // Only notifications are waiting, so up to 1 ms is spent letting more arrive; a reply, 64
      // KiB queued or a stop ends the wait early.
      if (m_queuedReplies == 0 && !m_readerDone) {
        m_gathering = true;
        m_work.wait_for(lock, kNotificationGather, [this] {
          return m_stop || m_queuedReplies != 0 || m_queuedBytes >= kGatherBytes;
        });
        m_gathering = false;
        if (m_stop) return;
      }
      size_t bytes = 0;
      // The first frame is always taken, even when it alone is over 256 KiB; later frames are
      // taken only while the batch stays within that. With 200 KiB and 100 KiB queued, only the
      // first goes.
      while (!m_queue.empty() &&
             (batch.empty() || bytes + m_queue.front().frame->size() <= kMaxWriteBatch)) {
        Outgoing &next = m_queue.front();
        bytes += next.frame->size();
        m_queuedBytes -= next.frame->size();
        if (next.reply) --m_queuedReplies;
        batch.push_back(std::move(next.frame));
        m_queue.pop_front();
      }
      // Set before the lock is released, so Push neither writes directly nor wakes the worker
      // while this write runs.
      m_writing = true;
    }
    bool sent;
    if (batch.size() == 1) {
      sent = Write(batch.front()->data(), batch.front()->size());
    } else {
      // Several frames are copied into one buffer so they go out in a single SendFrames call.
      std::vector<uint8_t> joined;  // not kept: an idle connection holds no buffer
      joined.reserve(kMaxWriteBatch);
      for (const SharedFrame &frame : batch)
        joined.insert(joined.end(), frame->begin(), frame->end());
      sent = Write(joined.data(), joined.size());
    }
    {
      std::lock_guard<std::mutex> lock(m_queueMutex);
      m_writing = false;
    }
    // Lets Drain and any other waiter for quiet check again.
    m_idle.notify_all();
    // A failed write ends the loop, and Run then stops the channel.
    if (!sent) return;
  }
}

bool ServiceConnection::Drain(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(m_queueMutex);
  // Quiet means no request is being handled, nothing is queued and nothing is being written.
  auto done = [this] { return !m_handling && m_queue.empty() && !m_writing; };
  // True only when quiet before the deadline; a stop also ends the wait but reports false unless
  // the connection is quiet too.
  return m_idle.wait_until(lock, deadline, [&] { return m_stop || done(); }) && done();
}

bool ServiceConnection::SendBufferEmpty() const {
  int unacknowledged = 0;
  // SIOCOUTQ gives the bytes the peer has not yet acknowledged; a failed ioctl counts as not
  // empty.
  return ioctl(m_wakeFd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

bool ServiceConnection::Push(SharedFrame frame, bool reply) {
  bool overflow = false;
  bool wake = false;
  // Everything sent before has arrived: the client reads.
  const bool direct = reply && frame->size() <= kDirectReplyLimit && SendBufferEmpty();
  {
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (m_stop) return false;
    // The direct path also needs an empty queue and no writer, so it never overtakes frames
    // already queued.
    if (direct && m_queue.empty() && !m_writing) {
      // Nothing to wait for: written here, without waking the worker.
      m_writing = true;
      // Written without the lock; m_writing keeps the worker from writing meanwhile.
      lock.unlock();
      const bool sent = Write(frame->data(), frame->size());
      lock.lock();
      m_writing = false;
      const bool more = !m_queue.empty();  // queued meanwhile: the worker's turn
      lock.unlock();
      if (more) m_work.notify_all();
      m_idle.notify_all();
      // A failed direct write stops the connection here, since the worker will not see it.
      if (!sent) RequestStop();
      return sent;
    }
    // A reply alone in the queue always goes: only a backlog means the
    // client is not reading.
    if (!m_queue.empty() && m_queuedBytes + frame->size() > m_settings.maxQueuedBytes) {
      overflow = true;
    } else {
      m_queuedBytes += frame->size();
      m_queue.push_back(Outgoing{std::move(frame), reply});
      if (reply) ++m_queuedReplies;
      // A writer looks at the queue again when it is done; a gathering
      // worker wants a reply, or a full batch, at once.
      wake = !m_writing && (!m_gathering || reply || m_queuedBytes >= kGatherBytes);
    }
  }
  // Handled after the lock is released: a warning, then RequestStop, and the frame is discarded.
  if (overflow) {
    ServiceLog(kSvcWarning,
               "Session %u at %s does not read its replies (over %zu bytes waiting); "
               "dropping the connection",
               m_sessId.load(), m_peer.c_str(), m_settings.maxQueuedBytes);
    RequestStop();
    return false;
  }
  if (wake) m_work.notify_all();
  return true;
}

void ServiceConnection::QueueError(const qz::FrameHeader &request, uint32_t code,
                                   const std::string &message, uint32_t limit) {
  std::vector<uint8_t> payload;
  // Starts as the reply flags; the frame is then built with whatever value the variable holds
  // after the payload is built.
  uint16_t flags = kReplyFlags;
  SharedFrame frame;
  if (!qz::BuildCompactPropertySetPayload(ErrorReply(code, message, limit), flags, payload) ||
      !(frame = WholeFrame(qz::ReplyCommand(request.command), flags, request.requestId, payload))) {
    // Nothing encodable is left to send, so this request gets no reply.
    ServiceLog(kSvcError, "Cannot encode an error reply to %s", Who().c_str());
    return;
  }
  Push(std::move(frame), true);
}

void ServiceConnection::QueueReply(const qz::FrameHeader &request, const CPropertySetPtr &reply) {
  const uint32_t limit = m_settings.maxReplyFrame;
  const uint16_t command = qz::ReplyCommand(request.command);
  std::vector<uint8_t> payload;
  uint16_t flags = kReplyFlags;
  if (!qz::BuildCompactPropertySetPayload(reply, flags, payload)) {
    const size_t text = TextLength(reply);
    // When the set cannot be written at all, or its text would fit a frame, the failure is not
    // about size, so a generic store error goes back.
    if (text == 0 || text + qz::kFrameMinTextFrame <= limit) {
      ServiceLog(kSvcError, "Reply %u to %s cannot be encoded; sending an error instead",
                 unsigned(command), Who().c_str());
      QueueError(request, kErrStore, "The reply cannot be encoded.", 0);
      return;
    }
    payload.resize(text);  // only its size matters below
  }
  const size_t length = payload.size() + qz::kFrameHeaderSize;
  // The whole frame, header included, is measured against maxReplyFrame.
  if (length > limit) {
    ServiceLog(kSvcWarning,
               "Reply %u to %s would be %zu bytes, over the frame limit of %u bytes; "
               "sending an error instead",
               unsigned(command), Who().c_str(), length, limit);
    QueueError(request, kErrTooLarge,
               "The reply would be " + std::to_string(length) + " bytes, over the frame limit of " +
                   std::to_string(limit) + " bytes; ask for less at a time.",
               limit);
    return;
  }
  SharedFrame frame = WholeFrame(command, flags, request.requestId, payload);
  if (!frame) {
    ServiceLog(kSvcError, "Reply %u to %s cannot be framed", unsigned(command), Who().c_str());
    return;
  }
  Push(std::move(frame), true);
}

void ServiceConnection::OnRefusedFrame(const qz::FrameHeader &header) {
  // A length shorter than a header cannot be a frame, so no reply is attempted.
  if (header.length < qz::kFrameHeaderSize) {
    ServiceLog(kSvcWarning,
               "Frame with a length of %u from %s cannot be read; closing the connection",
               header.length, Who().c_str());
    return;
  }
  const bool before = !m_session.loggedOn;
  // The limit given in the log and the error is the one in force: the logon limit before logon,
  // the protocol's maximum after it.
  const uint32_t limit = before ? m_settings.maxLogonFrame : qz::kFrameMaxLength;
  ServiceLog(kSvcWarning,
             "Frame of %u bytes (command %u) from %s is over the %slimit of %u bytes; "
             "closing the connection",
             header.length, unsigned(header.command), Who().c_str(), before ? "logon " : "", limit);
  // A request of this protocol still gets an answer, so the client can say why.
  if (header.type == qz::kMsgTypeRemoteSettings && header.version == 1 &&
      !(header.flags & qz::FRAME_REPLY)) {
    // Queued like any other reply; WriteLoop still sends queued frames after the reader ends.
    QueueError(header, kErrTooLarge,
               "The request is " + std::to_string(header.length) + " bytes, over the " +
                   (before ? "limit before logon" : "frame limit") + " of " +
                   std::to_string(limit) + " bytes; the connection is closed.",
               limit);
  }
}

bool ServiceConnection::OnMessage(qz::CQzAsyncSocket &channel, const qz::FrameHeader &header) {
  // Another type or version: returning false ends reading, and Run then closes the connection.
  if (header.type != qz::kMsgTypeRemoteSettings || header.version != 1) {
    ServiceLog(kSvcWarning, "Frame of type 0x%08X version %u from %s; dropping the connection",
               header.type, header.version, Who().c_str());
    return false;
  }
  const bool wasLoggedOn = m_session.loggedOn;
  // Only logged-on sessions meet this limit; before logon the channel's frame limit, set in Run,
  // already refuses larger frames.
  if (wasLoggedOn && header.length > m_settings.maxRequestFrame) {
    const uint32_t limit = m_settings.maxRequestFrame;
    ServiceLog(kSvcWarning,
               "Request %u from %s is %u bytes, over the request limit of %u bytes; refused",
               unsigned(header.command), Who().c_str(), header.length, limit);
    // Skipped, not stored: the stream stays in step and the session goes on.
    if (!channel.SkipLocked(header.length - qz::kFrameHeaderSize, m_settings.payloadTimeoutSeconds))
      return false;
    QueueError(header, kErrTooLarge,
               "The request is " + std::to_string(header.length) +
                   " bytes, over the service's request limit of " + std::to_string(limit) +
                   " bytes.",
               limit);
    // The session goes on unless pushing the error stopped the connection.
    return !Stopping();
  }
  CPropertySetPtr request;
  if (!qz::ReadUnsolicitedPayload(channel, header, qz::kMsgTypeRemoteSettings, header.command,
                                  request, m_settings.payloadTimeoutSeconds,
                                  wasLoggedOn ? UINT32_MAX : m_settings.maxLogonText)) {
    ServiceLog(kSvcWarning, "Unreadable request %u from %s; dropping the connection",
               unsigned(header.command), Who().c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // Set under the mutex so Drain waits for this request until Handled clears it, which also
    // happens when Handle throws.
    m_handling = true;
  }
  struct Handled {
    ServiceConnection &connection;
    ~Handled() {
      {
        std::lock_guard<std::mutex> lock(connection.m_queueMutex);
        connection.m_handling = false;
      }
      connection.m_idle.notify_all();
    }
  } handled{*this};
  CommandResult result = m_processor.Handle(m_session, header.command, request);
  if (m_session.loggedOn != wasLoggedOn) {
    // Logged on: the normal frame limit; logged off: back to the logon
    // limit, and the logon deadline starts again.
    m_channel.SetMaxFrameLength(m_session.loggedOn ? qz::kFrameMaxLength
                                                   : m_settings.maxLogonFrame);
    if (!m_session.loggedOn) m_waitingSince = Clock::now().time_since_epoch().count();
  }
  // Copied into atomics so Notify, Push and Deliver on other threads read them without touching
  // m_session.
  m_sessId = m_session.loggedOn ? m_session.sessId : 0;
  m_subscribed = m_session.loggedOn && (m_session.flagsNotif & kNotifyObjectChanges) != 0;
  // The reply is queued before the change sink runs, so any notification the sink pushes to this
  // connection comes after it.
  if (result.sendReply) QueueReply(header, result.reply);
  if (!result.changes.empty() && m_changeSink) m_changeSink(*this, result.changes);
  if (!result.messages.empty() && m_messageSink) m_messageSink(result.messages);
  // A stop requested during handling, such as by an overflowing queue, ends reading.
  return !Stopping();
}

ServiceConnection::SharedFrame ServiceConnection::NotificationFrame(const ObjectChange &change) {
  CPropertySetPtr message = CPropertySet::Create();
  // Every notification names database instance 1; the other fields come from the change.
  message->SetUInt32("DBInst", 1);
  message->SetUInt32("Action", change.action);
  message->SetUInt32("SiteID", change.siteId);
  message->SetUInt32("Table", change.table);
  message->SetUInt32("ID", change.id);
  // Numbers only, so plain ASCII: sent as it is, a receiver inflates nothing.
  std::vector<uint8_t> payload;
  // With flags 0 the payload goes uncompressed; nullptr tells the caller there is no frame.
  if (!qz::BuildPropertySetPayload(message, 0, payload)) return nullptr;
  return WholeFrame(qz::REMOTESETT_CMD_UPDATEOBJ_NOTIF, 0, 0, payload);
}

void ServiceConnection::Notify(const SharedFrame &frame) {
  // Connections that are not logged on or not subscribed get nothing; the shared frame is pushed
  // without copying its bytes.
  if (!m_subscribed.load()) return;
  Push(frame);
}

void ServiceConnection::Deliver(const MessageDelivery &message) {
  std::vector<uint8_t> payload;
  SharedFrame frame;
  if (!qz::BuildPropertySetPayload(message.set, qz::FRAME_COMPRESSED, payload) ||
      !(frame = WholeFrame(message.command, qz::FRAME_COMPRESSED, 0, payload))) {
    // A message that cannot be encoded is dropped with a logged error, and the connection goes on.
    ServiceLog(kSvcError, "Cannot encode a message to session %u", m_sessId.load());
    return;
  }
  Push(std::move(frame));
}

}  // namespace qzsettd
