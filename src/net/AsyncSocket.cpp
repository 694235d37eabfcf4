/*
 * Runs a framed request/reply channel over one socket, with a single reading thread. A sender
 * numbers each request and records it in m_pending under m_pendingMutex, then writes the frame
 * while holding the write gate. The reading thread reads each header under the read gate, hands
 * replies to their pending record and passes other messages to the message callback; when it ends,
 * it fails every waiter. Pause takes both gates so the caller can use the socket directly, and
 * Resume hands them back. Stop shuts the socket down, joins the reader, and closes the socket only
 * with both gates held. After a loss, the first recorded reason is the one given to later numbered
 * sends and waits.
 */
#include "net/AsyncSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/SocketHandle.h"
#include "support/Log.h"

namespace qz {

namespace {
// Counts reading threads started and not yet joined or detached, across every CQzAsyncSocket. It
// is only ever shown in trace logs.
std::atomic<int> g_runningThreads{0};

// Payloads are read in steps of this size, so memory follows the bytes
// that really arrived, not the length a header claims.
constexpr size_t kReadStep = 64 * 1024;

// Gives a number for log lines only: the thread id's hash, masked to a non-negative int.
int ThreadNumber(std::thread::id id) { return int(std::hash<std::thread::id>{}(id)&0x7FFFFFFF); }

// Why a read on the connection failed, from the errno the socket left.
std::string ReadFailureText(int err) {
  // An errno of 0 after a failed read is reported as the service closing the connection.
  if (err == 0) return "the service closed the connection";
  return "reading from the connection failed (" + SocketErrorText(err) + ")";
}

// This is the lost reason when Stop ends the channel and no other reason was recorded first.
const char kClosedHere[] = "the connection was closed by this side";
}  // namespace

// Works as a binary lock built from a mutex and a condition variable, so any thread may release
// it. Pause takes the gates, and Resume or Stop may give them back from another thread.
void ChannelGate::Lock() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_released.wait(lock, [this] { return !m_held; });
  m_held = true;
}

// The waiter is notified after the mutex is released, so it can take the gate at once.
void ChannelGate::Unlock() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
  }
  m_released.notify_one();
}

CQzAsyncSocket::CQzAsyncSocket() = default;

// Stop joins the reader unless it runs on the reader. In that case the JoinReader below detaches
// the thread instead.
CQzAsyncSocket::~CQzAsyncSocket() {
  // An owner that forgot Stop would otherwise leave the join waiting on a
  // read that never ends.
  if (!m_stopped.load()) Stop(false);
  JoinReader();
  if (CQzBaseSocket *s = m_socket.load()) s->Close();
}

// Joins the reading thread, or detaches it when called on that thread, since a thread cannot join
// itself. Either way the global count drops by one. Does nothing when no thread is held.
void CQzAsyncSocket::JoinReader() {
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();  // the reading thread stopping itself ends on its own
  } else {
    m_thread.join();
  }
  const int running = --g_runningThreads;
  LogTrace("Detached thread handle %d, threads running %d\n", 0, running);
}

// Setting the same pointer again does nothing. The new pointer is stored only while both gates are
// held, so no read or write through m_socket is in progress when it changes.
void CQzAsyncSocket::SetSocket(CQzBaseSocket *socket) {
  CQzBaseSocket *old = m_socket.load();
  if (old == socket) return;
  if (old) old->Close();
  m_readGate.Lock();
  m_writeGate.Lock();
  m_socket.store(socket);
  m_writeGate.Unlock();
  m_readGate.Unlock();
}

bool CQzAsyncSocket::IsPaused() {
  std::lock_guard<std::mutex> lock(m_pauseMutex);
  return m_paused;
}

// The flag is set under the pause mutex, so only one of two concurrent callers takes the gates.
// The other returns the socket at once. m_pauseArmed is set only after both gates are held. Resume
// waits for it, and it makes the reader block before reading its next header.
CQzBaseSocket *CQzAsyncSocket::Pause() {
  bool take = false;
  {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    if (!m_paused) {
      m_paused = true;
      take = true;
    }
  }
  if (take) {
    m_readGate.Lock();
    m_writeGate.Lock();
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseArmed = true;
    m_pauseSignalled = false;
  }
  // Returns the socket even when the channel was already paused.
  return m_socket.load();
}

// Has no effect unless a Pause has fully taken both gates. Otherwise it clears the pause, hands
// both gates back and wakes a reader waiting on the pause.
void CQzAsyncSocket::Resume() {
  {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    if (!m_paused || !m_pauseArmed) return;  // not paused, or Pause still taking the gates
    m_paused = false;
    m_pauseSignalled = true;
  }
  m_readGate.Unlock();
  m_writeGate.Unlock();
  m_pauseEvent.notify_all();
}

// Values above kFrameMaxLength are clamped to it. This limit applies to incoming frames; outgoing
// requests are checked against kFrameMaxLength.
void CQzAsyncSocket::SetMaxFrameLength(uint32_t length) {
  m_maxFrameLength = length < kFrameMaxLength ? length : kFrameMaxLength;
}

// The default write-failure hook asks for the request to be released, so SendNumbered drops it and
// fails. An override that clears release makes the send count as done.
void CQzAsyncSocket::OnWriteFailed(std::vector<uint8_t> &, bool &release) { release = true; }

// Start and Stop are serialised by m_stopMutex. Start refuses when called on the reading thread or
// while a reader still runs. A reader that was stopped or ended by itself is joined first. Stop,
// pause and loss state are reset before the thread starts, so the new reader never sees the
// previous connection's reason.
bool CQzAsyncSocket::Start(CQzBaseSocket *socket, void *context) {
  std::lock_guard<std::mutex> stopLock(m_stopMutex);
  if (m_thread.joinable()) {
    // A reading thread that is stopped or ended by itself (lost connection)
    // is collected here; one that still reads means the channel is in use.
    if (m_thread.get_id() == std::this_thread::get_id()) return false;
    if (!m_stopped.load() && !m_readerDone.load()) return false;
    JoinReader();
  }
  m_stopRequested = false;
  m_notifyOnExit = true;
  m_stopped = false;
  {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseArmed = false;
    m_pauseSignalled = false;
  }
  SetSocket(socket);
  m_context = context;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    m_connectionLost = false;
    m_lostReason = NetFailure{};
    m_tooLargeReplyId = 0;
    m_tooLargeReply = NetFailure{};
  }
  m_readerDone = false;
  const int running = ++g_runningThreads;
  // If the thread cannot be created, the channel is left stopped with the count restored.
  try {
    m_thread = std::thread(&CQzAsyncSocket::ReadThreadProc, this);
  } catch (...) {
    --g_runningThreads;
    m_readerDone = true;
    m_stopped = true;
    return false;
  }
  LogTrace("Started Thread %s (id %d handle %d), threads running %d\n", "AsyncReadThreadProc",
           ThreadNumber(m_thread.get_id()), 0, running);
  return true;
}

// The stop flag is checked once without the lock and again under it, in case another Stop finished
// meanwhile.
void CQzAsyncSocket::Stop(bool notify) {
  if (m_stopped.load()) return;
  const bool onReader = m_readerId.load() == std::this_thread::get_id();
  std::unique_lock<std::mutex> stopLock(m_stopMutex, std::defer_lock);
  // On the reading thread, the mutex is not taken and the thread is not joined. A Stop on another
  // thread may hold the mutex while it joins this very thread.
  if (!onReader) stopLock.lock();
  if (m_stopped.load()) return;

  m_notifyOnExit = notify;
  {
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_stopRequested = true;
  }
  m_pauseEvent.notify_all();
  // Shutting the connection down wakes a reading thread blocked in a read
  // and any writer; the descriptor is closed only once no one uses it.
  CQzBaseSocket *socket = m_socket.load();
  if (socket) socket->Shutdown();
  // Resume hands back gates held by an armed pause, so Stop can take them below. The stop flag has
  // already woken a reader waiting in a pause.
  Resume();
  if (!onReader) JoinReader();
  // The socket is closed with both gates held and after the reader is joined, so no ReadAll or
  // WriteAll is using it.
  m_readGate.Lock();
  m_writeGate.Lock();
  if (socket) socket->Close();
  m_writeGate.Unlock();
  m_readGate.Unlock();
  {
    // Every request still waiting then fails with the first recorded reason, or with kClosedHere
    // when there is none.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    SetLostLocked(kClosedHere);
    FailAllLocked();
  }
  m_stopped = true;
}

// Encodes the header and payload into frame; the caller keeps frame so OnWriteFailed can see the
// bytes. The whole frame is written under the write gate, so it does not interleave with another
// WriteFrame or SendFrames. A null socket counts as a failed write.
bool CQzAsyncSocket::WriteFrame(const FrameHeader &header, const uint8_t *payload,
                                size_t payloadLength, std::vector<uint8_t> &frame) {
  frame.resize(kFrameHeaderSize + payloadLength);
  EncodeFrameHeader(header, frame.data());
  if (payloadLength) std::copy(payload, payload + payloadLength, frame.begin() + kFrameHeaderSize);
  m_writeGate.Lock();
  CQzBaseSocket *socket = m_socket.load();
  const bool ok = socket && socket->WriteAll(frame.data(), frame.size());
  m_writeGate.Unlock();
  return ok;
}

// Sends a numbered request and records it as pending, so WaitForReply can collect its reply.
bool CQzAsyncSocket::SendRequest(uint32_t type, uint16_t command, uint16_t flags,
                                 const uint8_t *payload, size_t payloadLength, uint32_t &requestId,
                                 NetFailure *why) {
  return SendNumbered(type, command, flags, payload, payloadLength, true, requestId, why);
}

// Sends a numbered request without recording it, so any reply to it is discarded by TakeReply.
bool CQzAsyncSocket::SendUnanswered(uint32_t type, uint16_t command, uint16_t flags,
                                    const uint8_t *payload, size_t payloadLength,
                                    uint32_t &requestId, NetFailure *why) {
  return SendNumbered(type, command, flags, payload, payloadLength, false, requestId, why);
}

// The id and the pending record are both set under m_pendingMutex before the write. This way a
// reply that arrives before the caller starts to wait still finds its record. The write itself
// happens outside that mutex.
bool CQzAsyncSocket::SendNumbered(uint32_t type, uint16_t command, uint16_t flags,
                                  const uint8_t *payload, size_t payloadLength, bool awaitsReply,
                                  uint32_t &requestId, NetFailure *why) {
  FrameHeader header;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    // A recorded reason means the reading thread is ending the connection:
    // the send would only fail later, and for a vaguer reason.
    if (m_connectionLost || m_lostReason) {
      LogTrace("Connection lost: request %u not sent\n", unsigned(command));
      if (why) *why = m_lostReason;
      return false;
    }
    uint32_t id = m_lastRequestId + 1;
    // After 0xFFFFFFFF the next id is 1, skipping 0.
    if (id == 0) id = 1;  // 0 means "no request"
    if (!BuildFrameHeader(type, command, flags, payloadLength, id, header)) {
      LogTrace("Cannot build frame of type 0x%08X with %zu payload bytes\n", type, payloadLength);
      // Only a frame larger than kFrameMaxLength is reported as too large. Any other refusal by
      // BuildFrameHeader is a plain send failure.
      const uint64_t frameSize = uint64_t(kFrameHeaderSize) + payloadLength;
      if (frameSize > kFrameMaxLength)
        SetNetFailure(why, NetFailureKind::kRequestTooLarge,
                      "the request's frame of " + std::to_string(frameSize) +
                          " bytes is over the " + ByteSizeText(kFrameMaxLength) + " frame limit",
                      frameSize, kFrameMaxLength);
      else
        SetNetFailure(why, NetFailureKind::kSendFailed,
                      "no frame of this message type can be built");
      return false;
    }
    // m_lastRequestId advances only for frames that could be built, so a refused send uses up no
    // id.
    m_lastRequestId = id;
    if (awaitsReply) m_pending.push_back(std::make_shared<PendingRequest>(id));
  }
  requestId = header.requestId;
  std::vector<uint8_t> frame;
  if (WriteFrame(header, payload, payloadLength, frame)) return true;
  bool release = true;
  OnWriteFailed(frame, release);
  // When the hook keeps the frame, the send counts as done and the request stays pending.
  if (!release) return true;
  // The pending record is dropped so that no waiter remains for a request that never went out. A
  // loss the reader has already recorded is reported in preference to the generic write error.
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  if (awaitsReply) DropLocked(header.requestId);
  if (m_connectionLost || m_lostReason) {
    if (why) *why = m_lostReason;
  } else {
    SetNetFailure(why, NetFailureKind::kConnectionLost, "writing to the connection failed");
  }
  return false;
}

// Writes a frame with the caller's request id. It does not number it, record it or check for a
// lost connection.
bool CQzAsyncSocket::SendMessage(uint32_t type, uint16_t command, uint16_t flags,
                                 const uint8_t *payload, size_t payloadLength, uint32_t requestId) {
  FrameHeader header;
  if (!BuildFrameHeader(type, command, flags, payloadLength, requestId, header)) {
    LogTrace("Cannot build frame of type 0x%08X with %zu payload bytes\n", type, payloadLength);
    return false;
  }
  std::vector<uint8_t> frame;
  return WriteFrame(header, payload, payloadLength, frame);
}

// Writes already-encoded bytes as they are, under the write gate.
bool CQzAsyncSocket::SendFrames(const uint8_t *frames, size_t length) {
  m_writeGate.Lock();
  CQzBaseSocket *socket = m_socket.load();
  const bool ok = socket && socket->WriteAll(frames, length);
  m_writeGate.Unlock();
  return ok;
}

// Waits on the request's own condition variable under m_pendingMutex, the mutex under which
// TakeReply and the failure paths set done. A timeoutMs of 0 waits without limit. A request
// dropped earlier because its reply was too large reports that reply's failure rather than the
// general loss.
bool CQzAsyncSocket::WaitForReply(uint32_t requestId, FrameHeader &header,
                                  std::vector<uint8_t> &payload, uint32_t timeoutMs,
                                  NetFailure *why) {
  std::unique_lock<std::mutex> lock(m_pendingMutex);
  auto it = std::find_if(m_pending.begin(), m_pending.end(),
                         [&](const PendingPtr &p) { return p->requestId == requestId; });
  if (it == m_pending.end()) {
    // Dropped before the wait began: the connection went meanwhile.
    if (m_lostReason && requestId == m_tooLargeReplyId) {
      if (why) *why = m_tooLargeReply;
    } else if (m_connectionLost || m_lostReason) {
      if (why) *why = m_lostReason;
    } else {
      SetNetFailure(why, NetFailureKind::kConnectionLost,
                    "request " + std::to_string(requestId) + " is not waiting for a reply");
    }
    return false;
  }
  PendingPtr record = *it;  // keeps the record alive if it is dropped meanwhile
  // Waiting here on the reading thread would block the only thread that delivers replies. So
  // unless the reply has already arrived, the request is dropped and the wait is refused.
  if (OnReadingThread() && !record->done) {
    DropLocked(requestId);
    SetNetFailure(why, NetFailureKind::kOnReadingThread,
                  "a reply cannot be awaited on the thread that reads the replies (a notification "
                  "handler must not wait for its own session)");
    return false;
  }
  auto done = [&] { return record->done; };
  if (timeoutMs == 0) {
    record->event.wait(lock, done);
  } else if (!record->event.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
    DropLocked(requestId);
    SetNetFailure(why, NetFailureKind::kReplyTimedOut,
                  "no reply within " + std::to_string(timeoutMs) + " ms");
    return false;
  }
  // A dropped record carries the failure set by DropLocked or FailAllLocked.
  if (record->dropped) {
    if (why) *why = record->failure;
    return false;
  }
  header = record->replyHeader;
  payload = std::move(record->replyPayload);
  // The record is removed once its reply is taken, so each reply is delivered once.
  DropLocked(requestId);
  return true;
}

// Reads exactly length bytes under the read gate, so Pause and Stop cannot take the socket away
// midway. The timeout is passed to ReadAll as it is; the reader always passes 0.
bool CQzAsyncSocket::ReadLocked(void *buffer, size_t length, int timeoutSeconds) {
  m_readGate.Lock();
  CQzBaseSocket *socket = m_socket.load();
  const bool ok = socket && socket->ReadAll(buffer, length, timeoutSeconds);
  m_readGate.Unlock();
  return ok;
}

NetFailure CQzAsyncSocket::LostReason() {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_lostReason;
}

// Appends length bytes in steps of kReadStep, so a 150 KiB payload grows by 64, 64 and then 22
// KiB. On failure, out is cut back to its size before the failed step, and the earlier steps stay.
bool CQzAsyncSocket::ReadLockedGrowing(std::vector<uint8_t> &out, size_t length,
                                       int timeoutSeconds) {
  while (length > 0) {
    const size_t step = length < kReadStep ? length : kReadStep;
    const size_t at = out.size();
    out.resize(at + step);
    if (!ReadLocked(out.data() + at, step, timeoutSeconds)) {
      out.resize(at);
      return false;
    }
    length -= step;
  }
  return true;
}

// Reads and throws away length bytes through a buffer of at most kReadStep. A length of 0 returns
// true without any read.
bool CQzAsyncSocket::SkipLocked(size_t length, int timeoutSeconds) {
  std::vector<uint8_t> sink(length < kReadStep ? length : kReadStep);
  while (length > 0) {
    const size_t step = length < sink.size() ? length : sink.size();
    if (!ReadLocked(sink.data(), step, timeoutSeconds)) return false;
    length -= step;
  }
  return true;
}

size_t CQzAsyncSocket::PendingCount() {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_pending.size();
}

uint32_t CQzAsyncSocket::LastRequestId() {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  return m_lastRequestId;
}

// The caller holds m_pendingMutex. Removes the record with this id; if no reply had come, the
// record is marked dropped with failure and its waiter is woken. An unknown id does nothing.
void CQzAsyncSocket::DropLocked(uint32_t requestId, const NetFailure &failure) {
  auto it = std::find_if(m_pending.begin(), m_pending.end(),
                         [&](const PendingPtr &p) { return p->requestId == requestId; });
  if (it == m_pending.end()) return;
  PendingPtr record = *it;
  m_pending.erase(it);
  if (!record->done) {
    record->done = true;
    record->dropped = true;
    record->failure = failure;
    record->replyPayload.clear();
    record->event.notify_all();
  }
}

// Keeps only the first reason: once a reason is recorded, later calls do nothing, so every waiter
// sees the loss that started the shutdown.
void CQzAsyncSocket::SetLostLocked(std::string detail) {
  if (m_lostReason) return;
  m_lostReason.kind = NetFailureKind::kConnectionLost;
  m_lostReason.detail = std::move(detail);
}

// Marks the connection lost, fails every record still waiting with the lost reason and removes
// those records. Records that are already done stay in m_pending.
void CQzAsyncSocket::FailAllLocked() {
  m_connectionLost = true;
  if (!m_lostReason) SetLostLocked(kClosedHere);
  // A reply that came before the end is its waiter's still, however late
  // the waiter takes it.
  for (const PendingPtr &record : m_pending) {
    if (record->done) continue;
    record->done = true;
    record->dropped = true;
    record->failure = m_lostReason;
    record->event.notify_all();
  }
  m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                 [](const PendingPtr &record) { return record->dropped; }),
                  m_pending.end());
}

// Skips the payload of a message that no callback takes.
bool CQzAsyncSocket::DiscardPayload(const FrameHeader &header) {
  if (SkipLocked(header.length - kFrameHeaderSize, 0)) return true;
  // errno is saved at once, before the lock is taken, so the reason names the read's own error.
  const int err = errno;
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  SetLostLocked(ReadFailureText(err));
  return false;
}

// The payload is read before the record is looked up, so the stream stays in step even when nobody
// waits. A read failure records the loss and fails this request with it.
bool CQzAsyncSocket::TakeReply(const FrameHeader &header) {
  std::vector<uint8_t> payload;
  if (!ReadLockedGrowing(payload, header.length - kFrameHeaderSize, 0)) {
    const int err = errno;
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    SetLostLocked(ReadFailureText(err));
    DropLocked(header.requestId, m_lostReason);
    return false;
  }
  PendingPtr record;
  {
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [&](const PendingPtr &p) { return p->requestId == header.requestId; });
    // Covers a request that timed out, was sent unanswered, or has already been failed; its reply
    // is read and then thrown away.
    if (it == m_pending.end() || (*it)->done) {
      LogTrace("Discarded reply for request %u: nobody waits for it\n", header.requestId);
      return true;
    }
    record = *it;
    record->replyHeader = header;
    record->replyPayload = std::move(payload);
    record->done = true;
  }
  // Woken after the lock is free, the waiter does not block on it at once.
  record->event.notify_all();
  return true;
}

// A length over the limit also fails the request it answers with kReplyTooLarge. The id is
// remembered in m_tooLargeReplyId so that a WaitForReply starting later still reports it. Any
// other invalid length only records the loss.
void CQzAsyncSocket::FailFrameOutOfRange(const FrameHeader &header) {
  std::lock_guard<std::mutex> lock(m_pendingMutex);
  const uint32_t limit = m_maxFrameLength.load();
  if (header.length > limit) {
    const std::string what = "a frame of " + std::to_string(header.length) + " bytes, over the " +
                             ByteSizeText(limit) + " frame limit";
    SetLostLocked("received " + what + "; the connection cannot go on after it");
    // The request the frame answers learns that its reply was too large.
    if (header.flags & FRAME_REPLY) {
      m_tooLargeReplyId = header.requestId;
      m_tooLargeReply =
          NetFailure{NetFailureKind::kReplyTooLarge, "the reply is " + what, header.length, limit};
      DropLocked(header.requestId, m_tooLargeReply);
    }
  } else {
    SetLostLocked("received a frame length of " + std::to_string(header.length) +
                  " bytes, which no frame can have");
  }
}

// Loops: honour a pause or a stop, read one header under the read gate, then dispatch the frame.
// Every exit goes through the block that fails all waiters. After that the exit callback is called
// if it was asked for, and m_readerDone is set last so Start can collect the thread.
void CQzAsyncSocket::ReadThreadProc() {
  m_readerId = std::this_thread::get_id();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_pauseMutex);
      if (m_pauseArmed) {
        m_pauseEvent.wait(lock, [this] { return m_pauseSignalled || m_stopRequested.load(); });
        // Woken by a stop alone, the pause stays armed: Stop's Resume must
        // still find it and give the gates back.
        if (m_pauseSignalled) {
          m_pauseArmed = false;
          m_pauseSignalled = false;
        }
      }
      if (m_stopRequested.load()) break;
    }
    uint8_t raw[kFrameHeaderSize];
    m_readGate.Lock();
    CQzBaseSocket *socket = m_socket.load();
    const bool ok = socket && socket->ReadAll(raw, sizeof raw, 0);
    // errno is saved before the gate is released, so the failure text names this read's error.
    const int readError = errno;
    m_readGate.Unlock();
    if (!ok) {
      std::lock_guard<std::mutex> lock(m_pendingMutex);
      // A read that fails after a stop request is part of the shutdown, not a loss. The reason
      // then comes from FailAllLocked below or from Stop.
      if (!m_stopRequested.load()) SetLostLocked(ReadFailureText(readError));
      break;
    }
    const FrameHeader header = DecodeFrameHeader(raw);
    if (!IsValidFrameLength(header.length) || header.length > m_maxFrameLength.load()) {
      // The stream cannot be resynchronised after a length like this.
      LogTrace("Received frame length %u out of range; closing connection\n", header.length);
      FailFrameOutOfRange(header);
      // The refused callback handles the socket. Without one, the socket is shut down.
      if (m_refusedCallback) {
        m_refusedCallback(*this, header, m_context);
      } else if (socket) {
        socket->Shutdown();
      }
      break;
    }
    bool goOn;
    // A false result from TakeReply, from the message callback or from DiscardPayload ends the
    // loop.
    if (header.flags & FRAME_REPLY) {
      goOn = TakeReply(header);
    } else if (m_messageCallback) {
      goOn = m_messageCallback(*this, header, m_context);
      if (!goOn) {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        SetLostLocked("the service sent message " + std::to_string(header.command) +
                      ", which this side cannot handle");
      }
    } else {
      goOn = DiscardPayload(header);
    }
    if (!goOn) break;
  }
  {
    // Nobody will read the replies now: every waiter fails at once, and so
    // does every later send.
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    FailAllLocked();
  }
  // exchange makes the exit callback run at most once per Start, and only when Stop did not ask
  // for silence.
  if (m_notifyOnExit.exchange(false) && m_exitCallback) m_exitCallback();
  // The reader id is cleared before m_readerDone is set, so a later Stop on some other thread is
  // not mistaken for one on the reader.
  m_readerId = std::thread::id();
  m_readerDone = true;
}

}  // namespace qz
