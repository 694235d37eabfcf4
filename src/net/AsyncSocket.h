// The message channel: request/reply matching over one connected socket.
// Any thread may send a request and wait for its reply; one reading thread
// reads every frame, hands replies to their waiters and unsolicited frames to
// the owner's message callback.
//
// Locks, always taken in this order: read gate, write gate, pending lock.
// The two gates may be released by another thread than the one that took
// them (Pause on one thread, Resume on another). The pending lock is never
// held during socket input or output.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/BaseSocket.h"
#include "net/Frame.h"
#include "net/NetFailure.h"

namespace qz {

// A lock that any thread may release.
class ChannelGate {
 public:
  void Lock();
  void Unlock();

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  bool m_held = false;
};

class CQzAsyncSocket {
 public:
  // Runs on the reading thread for a frame without FRAME_REPLY. It must
  // consume exactly length - 20 payload bytes (ReadUnsolicitedPayload does);
  // false ends the reading thread.
  using MessageCallback = std::function<bool(CQzAsyncSocket &, const FrameHeader &, void *context)>;
  using ExitCallback = std::function<void()>;
  // Runs on the reading thread for a frame whose length the channel refuses
  // (below the header, above kFrameMaxLength or above SetMaxFrameLength),
  // after its header and nothing more was read. The reading thread then
  // ends; with this callback set, closing the connection is left to the
  // owner, so it may still send an answer.
  using RefusedFrameCallback =
      std::function<void(CQzAsyncSocket &, const FrameHeader &, void *context)>;

  CQzAsyncSocket();
  CQzAsyncSocket(const CQzAsyncSocket &) = delete;
  CQzAsyncSocket &operator=(const CQzAsyncSocket &) = delete;
  // Stops a running channel without the exit callback, then closes an
  // attached socket.
  virtual ~CQzAsyncSocket();

  // The socket is not owned; the owner keeps it alive while attached.
  virtual void SetSocket(CQzBaseSocket *socket);
  virtual void Resume();
  // From any thread, the reading thread included. Wakes every waiter with
  // failure; notify false keeps the exit callback from running.
  virtual void Stop(bool notify);
  // A subclass may keep the frame (move it out, release = false): the send
  // then counts as done. By default the send fails.
  virtual void OnWriteFailed(std::vector<uint8_t> &frame, bool &release);
  virtual bool Start(CQzBaseSocket *socket, void *context);
  // Holds both gates until Resume (from any thread); returns the socket.
  // Called off the reading thread, it waits for the frame being read; a
  // message callback that pauses must have read its payload first.
  virtual CQzBaseSocket *Pause();

  // Set before Start.
  void SetMessageCallback(MessageCallback callback) { m_messageCallback = std::move(callback); }
  void SetExitCallback(ExitCallback callback) { m_exitCallback = std::move(callback); }
  void SetRefusedFrameCallback(RefusedFrameCallback callback) {
    m_refusedCallback = std::move(callback);
  }
  // Longest frame this connection accepts, header included; kFrameMaxLength
  // unless set, and never above it. Any thread, the reading thread included,
  // may change it; the next header read sees the new value.
  void SetMaxFrameLength(uint32_t length);
  uint32_t MaxFrameLength() const { return m_maxFrameLength.load(); }

  // Opens a request: the next id, a pending record, the frame written.
  // On failure *why says why (connection lost, frame over the limit).
  bool SendRequest(uint32_t type, uint16_t command, uint16_t flags, const uint8_t *payload,
                   size_t payloadLength, uint32_t &requestId, NetFailure *why = nullptr);
  // Writes a request that awaits no reply: the next id, no pending record,
  // so nothing is left behind for a reply that never comes.
  bool SendUnanswered(uint32_t type, uint16_t command, uint16_t flags, const uint8_t *payload,
                      size_t payloadLength, uint32_t &requestId, NetFailure *why = nullptr);
  // Writes a frame that opens no request (replies and messages of a server),
  // with the id given.
  bool SendMessage(uint32_t type, uint16_t command, uint16_t flags, const uint8_t *payload,
                   size_t payloadLength, uint32_t requestId);
  // Writes whole frames that the caller built (headers included), in one
  // write: a server that has several frames for one peer sends them at once.
  bool SendFrames(const uint8_t *frames, size_t length);
  // timeoutMs 0 waits without limit. The payload is the reply's length - 20 bytes.
  // On failure *why says why: time-out, connection lost, a reply frame over
  // the limit, or a wait on the reading thread, which fails at once since
  // that thread is the one that would read the reply.
  bool WaitForReply(uint32_t requestId, FrameHeader &header, std::vector<uint8_t> &payload,
                    uint32_t timeoutMs, NetFailure *why = nullptr);
  // Under the read gate; false when no socket is attached.
  bool ReadLocked(void *buffer, size_t length, int timeoutSeconds);
  // Appends `length` bytes to `out`, which grows only as they arrive, so a
  // peer that announces much and sends little costs little. Time-out per
  // wait for data.
  bool ReadLockedGrowing(std::vector<uint8_t> &out, size_t length, int timeoutSeconds);
  // Reads and drops `length` bytes through a small fixed buffer.
  bool SkipLocked(size_t length, int timeoutSeconds);

  bool IsStopped() const { return m_stopped.load(); }
  bool OnReadingThread() const { return m_readerId.load() == std::this_thread::get_id(); }
  // Why nothing more is read on this connection; kNone while it stands.
  NetFailure LostReason();
  bool IsPaused();
  size_t PendingCount();
  uint32_t LastRequestId();

 private:
  struct PendingRequest {
    explicit PendingRequest(uint32_t id) : requestId(id) {}
    uint32_t requestId;
    bool done = false;     // reply arrived or record dropped
    bool dropped = false;  // woken without a reply
    FrameHeader replyHeader;
    std::vector<uint8_t> replyPayload;
    NetFailure failure;  // why it was dropped
    std::condition_variable event;
  };
  using PendingPtr = std::shared_ptr<PendingRequest>;

  bool SendNumbered(uint32_t type, uint16_t command, uint16_t flags, const uint8_t *payload,
                    size_t payloadLength, bool awaitsReply, uint32_t &requestId, NetFailure *why);
  void ReadThreadProc();
  bool TakeReply(const FrameHeader &header);
  // A frame length the stream cannot survive: the reason, and the waiter of
  // a reply that was too large learns so.
  void FailFrameOutOfRange(const FrameHeader &header);
  bool DiscardPayload(const FrameHeader &header);
  bool WriteFrame(const FrameHeader &header, const uint8_t *payload, size_t payloadLength,
                  std::vector<uint8_t> &frame);
  // All three under m_pendingMutex.
  void DropLocked(uint32_t requestId, const NetFailure &failure = NetFailure{});
  void FailAllLocked();
  // Records why the connection is gone, unless a reason is there already.
  void SetLostLocked(std::string detail);
  void JoinReader();

  void *m_context = nullptr;
  std::atomic<CQzBaseSocket *> m_socket{nullptr};
  ChannelGate m_readGate;
  ChannelGate m_writeGate;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_stopped{true};
  std::atomic<bool> m_notifyOnExit{true};
  std::atomic<bool> m_readerDone{true};
  std::atomic<std::thread::id> m_readerId{};
  std::thread m_thread;
  std::mutex m_stopMutex;  // serialises Stop and Start callers off the reading thread
  MessageCallback m_messageCallback;
  ExitCallback m_exitCallback;
  RefusedFrameCallback m_refusedCallback;
  std::atomic<uint32_t> m_maxFrameLength{kFrameMaxLength};

  // Pause state; the reading thread waits at the top of its loop while armed.
  std::mutex m_pauseMutex;
  std::condition_variable m_pauseEvent;
  bool m_paused = false;
  bool m_pauseArmed = false;
  bool m_pauseSignalled = false;

  std::mutex m_pendingMutex;
  uint32_t m_lastRequestId = 0;   // guarded by m_pendingMutex
  bool m_connectionLost = false;  // guarded by m_pendingMutex: later sends fail at once
  NetFailure m_lostReason;        // guarded by m_pendingMutex
  // The request whose reply frame was over the limit, for a waiter that
  // comes after its record is gone; guarded by m_pendingMutex.
  uint32_t m_tooLargeReplyId = 0;
  NetFailure m_tooLargeReply;
  std::vector<PendingPtr> m_pending;  // guarded by m_pendingMutex, registration order
};

}  // namespace qz
