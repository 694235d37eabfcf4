/*
 * Runs one client connection. Run, on the worker thread, does the TLS handshake and starts the
 * channel. The channel's reading thread calls OnMessage for each frame, which hands the request to
 * the command processor and queues the reply through Enqueue. The worker then drains that queue in
 * WriteLoop. Notify, called from other connections' threads, feeds the same queue. m_queueMutex
 * guards the queue, its byte count and the stop and reader-done flags, and m_queueChanged wakes
 * the writer after each change to them.
 */
#include "ServiceConnection.h"

#include <sys/socket.h>
#include <unistd.h>

#include "ServiceErrors.h"
#include "ServiceLog.h"
#include "net/Frame.h"
#include "net/PropertySetMessages.h"
#include "net/PropertySetPayload.h"
#include "net/RemoteSettCommands.h"

namespace qzsettd {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

ServiceConnection::ServiceConnection(int accepted, SSL_CTX *context, CommandProcessor &processor,
                                     const Settings &settings, ChangeSink changes,
                                     FinishedSink finished)
    : m_accepted(accepted),
      m_wakeFd(dup(accepted)),
      m_context(context),
      m_processor(processor),
      m_settings(settings),
      m_changeSink(std::move(changes)),
      m_finishedSink(std::move(finished)) {}

ServiceConnection::~ServiceConnection() {
  RequestStop();
  Join();
  if (m_accepted >= 0) close(m_accepted);  // never handed to the socket
  if (m_wakeFd >= 0) close(m_wakeFd);
}

bool ServiceConnection::Start() {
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
  m_queueChanged.notify_all();
  // Wakes a handshake, a blocked read and a blocked write alike.
  if (m_wakeFd >= 0) shutdown(m_wakeFd, SHUT_RDWR);
}

void ServiceConnection::Join() {
  if (m_worker.joinable()) m_worker.join();
}

void ServiceConnection::Run() {
  const int fd = m_accepted;
  m_accepted = -1;  // the TLS socket owns it from here, also on failure
  if (m_socket.Accept(fd, m_context, m_settings.handshakeTimeoutSeconds)) {
    // Both callbacks run on the channel's reading thread. The exit callback sets m_readerDone, so
    // WriteLoop stops waiting once no more requests can arrive.
    m_channel.SetMessageCallback([this](qz::CQzAsyncSocket &channel, const qz::FrameHeader &header,
                                        void *) { return OnMessage(channel, header); });
    m_channel.SetExitCallback([this] {
      {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_readerDone = true;
      }
      m_queueChanged.notify_all();
    });
    if (m_channel.Start(&m_socket, this)) {
      WriteLoop();
    }
    // Reached both after WriteLoop returns and when the channel failed to start.
    m_channel.Stop(false);
  } else {
    ServiceLog(kSvcDebug, "TLS handshake with a client failed");
  }
  // Locks are released even after a failed handshake. m_finished is set only after the socket is
  // closed, and the finished sink runs last.
  m_processor.EndSession(m_session);
  m_subscribed = false;
  m_socket.Close();
  m_finished = true;
  if (m_finishedSink) m_finishedSink();
}

void ServiceConnection::WriteLoop() {
  for (;;) {
    OutFrame frame;
    {
      std::unique_lock<std::mutex> lock(m_queueMutex);
      // A stop returns at once and drops any frames still queued. A departed reader returns only
      // once the queue is empty.
      m_queueChanged.wait(lock, [this] { return m_stop || m_readerDone || !m_queue.empty(); });
      if (m_stop || m_queue.empty()) return;  // replies to a closed reader still go out first
      frame = std::move(m_queue.front());
      m_queue.pop_front();
      // Keeps m_queuedBytes equal to the payload bytes still waiting, which is what Enqueue's
      // limit is checked against.
      m_queuedBytes -= frame.payload.size();
    }
    if (!m_channel.SendMessage(qz::kMsgTypeRemoteSettings, frame.command, frame.flags,
                               frame.payload.data(), frame.payload.size(), frame.requestId)) {
      ServiceLog(kSvcDebug, "Write to a client failed; dropping the connection");
      return;
    }
  }
}

bool ServiceConnection::Enqueue(uint16_t command, uint16_t flags, uint32_t requestId,
                                const CPropertySetPtr &set) {
  std::vector<uint8_t> payload;
  if (!qz::BuildPropertySetPayload(set, flags, payload)) {
    ServiceLog(kSvcError, "Cannot encode frame %u", unsigned(command));
    return false;
  }
  bool overflow = false;
  {
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // After a stop the frame is discarded but true is returned, so OnMessage does not queue the
    // encoding-failure reply.
    if (m_stop) return true;
    // The limit counts encoded payload bytes waiting. With the default of 32 MiB and 31 MiB
    // already queued, a 2 MiB frame overflows, and the connection is dropped rather than the
    // frame.
    if (m_queuedBytes + payload.size() > m_settings.maxQueuedBytes) {
      overflow = true;
    } else {
      m_queuedBytes += payload.size();
      m_queue.push_back(OutFrame{command, flags, requestId, std::move(payload)});
    }
  }
  if (overflow) {
    ServiceLog(kSvcWarning, "Session %u does not read its replies; dropping the connection",
               m_sessId.load());
    // Called after the lock is released, because RequestStop takes m_queueMutex itself.
    RequestStop();
    return true;
  }
  m_queueChanged.notify_all();
  return true;
}

bool ServiceConnection::OnMessage(qz::CQzAsyncSocket &channel, const qz::FrameHeader &header) {
  if (header.type != qz::kMsgTypeRemoteSettings || header.version != 1) {
    ServiceLog(kSvcWarning, "Frame of type 0x%08X version %u from a client; dropping it",
               header.type, header.version);
    return false;
  }
  CPropertySetPtr request;
  if (!qz::ReadUnsolicitedPayload(channel, header, qz::kMsgTypeRemoteSettings, header.command,
                                  request, m_settings.payloadTimeoutSeconds)) {
    ServiceLog(kSvcWarning, "Unreadable request %u from a client; dropping it",
               unsigned(header.command));
    return false;
  }
  CommandResult result = m_processor.Handle(m_session, header.command, request);
  // The session is touched only on this thread. Its id and subscription are copied into atomics so
  // that SessId and Notify can read them from other threads.
  m_sessId = m_session.loggedOn ? m_session.sessId : 0;
  m_subscribed = m_session.loggedOn && (m_session.flagsNotif & kNotifyObjectChanges) != 0;
  const uint16_t replyCommand = qz::ReplyCommand(header.command);
  const uint16_t replyFlags = qz::FRAME_REPLY | qz::FRAME_COMPRESSED;
  // Enqueue returns false only when encoding fails. The short fallback set carries kErrStore and a
  // message in the same "Result" layout.
  if (!Enqueue(replyCommand, replyFlags, header.requestId, result.reply)) {
    // The caller still gets an answer, not a time-out.
    CPropertySetPtr status = CPropertySet::Create();
    status->SetUInt32("ErrCode", kErrStore);
    status->SetUInt32("ErrEx", 0);
    CPropertySetPtr info = CPropertySet::Create();
    info->SetWString("Msg", u"The reply cannot be encoded.");
    status->SetPropertySet("ErrInfo", info);
    CPropertySetPtr fallback = CPropertySet::Create();
    fallback->SetPropertySet("Result", status);
    if (!Enqueue(replyCommand, replyFlags, header.requestId, fallback)) return false;
  }
  // The change sink runs on this reading thread, after this client's reply has been queued.
  if (!result.changes.empty() && m_changeSink) m_changeSink(*this, result.changes);
  // Reports any stop to the channel as false, including one set by an overflowing queue.
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return !m_stop;
}

void ServiceConnection::Notify(const ObjectChange &change) {
  // m_subscribed reflects the session after its latest command, so a session that is logged off or
  // not subscribed gets nothing.
  if (!m_subscribed.load()) return;
  CPropertySetPtr message = CPropertySet::Create();
  message->SetUInt32("DBInst", 1);
  message->SetUInt32("Action", change.action);
  message->SetUInt32("SiteID", change.siteId);
  message->SetUInt32("Table", change.table);
  message->SetUInt32("ID", change.id);
  // Queued with request id 0 and without FRAME_REPLY, unlike the replies that OnMessage queues.
  Enqueue(qz::REMOTESETT_CMD_UPDATEOBJ_NOTIF, qz::FRAME_COMPRESSED, 0, message);
}

}  // namespace qzsettd
