// An in-process peer for transport, client and service tests: a TLS (or
// plain TCP) server on 127.0.0.1 whose every connection runs a handler
// script on its own thread. The script reads and writes whole frames, so it
// can answer, reorder, delay, drop or write garbage as a test needs.
//
// The peer's frame and payload code is written here on purpose, apart from
// src/net, so that it checks the channel rather than repeating it.
//
//   TestPeer peer(TestPeer::Responder([](const PeerFrame &req, const CPropertySetPtr &set) {
//     return MakeResultSet(...);            // answer every request
//   }));
//   TestPeer peer([](PeerConnection &conn) {  // or script the connection
//     PeerFrame a, b;
//     conn.ReadFrame(a); conn.ReadFrame(b);
//     conn.WriteFrame(MakeReply(b, nullptr));  // reorder, delay, drop...
//     conn.WriteRaw(garbage, n);               // ...or misbehave
//   });
// Clients trust it through TestPki::Shared().caPem (write it to a file for
// "TlsCAFile") or pin TestPki::Shared().server.sha256Hex.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/TestCertificates.h"
#include "core/PropertySet.h"

namespace qztest {

constexpr uint32_t kPeerRemoteSettingsType = 0x517A0011;
constexpr uint16_t kPeerCompressed = 0x1;
constexpr uint16_t kPeerChannel = 0x2;
constexpr uint16_t kPeerReply = 0x4;

struct PeerFrame {
  uint32_t type = kPeerRemoteSettingsType;
  uint32_t version = 1;
  uint16_t command = 0;
  uint16_t flags = 0;
  uint32_t length = 0;  // on write, 0 means 20 + payload size
  uint32_t requestId = 0;
  std::vector<uint8_t> payload;
};

class PeerConnection {
 public:
  // One whole frame; false on time-out, close, error or a length outside
  // 20 bytes .. 64 MiB. A negative time-out blocks (the peer's stop still
  // ends the wait).
  bool ReadFrame(PeerFrame &frame, int timeoutMs = 10000);
  bool WriteFrame(const PeerFrame &frame);
  bool WriteRaw(const void *bytes, size_t length);
  // Sends the TLS close alert (when TLS) and closes; later calls fail.
  void Close();
  // True when the other side closed within the time-out.
  bool WaitForClose(int timeoutMs = 10000);

 private:
  friend class TestPeer;
  bool ReadExact(uint8_t *p, size_t n, int timeoutMs);
  int m_fd = -1;
  SSL *m_ssl = nullptr;
  bool m_closed = false;
};

// Payload helpers: L + (compressed) UTF-8 "RootXML" text, as the wire carries it.
std::vector<uint8_t> MakeSetPayload(const PropertySets::CPropertySetPtr &set, bool compress);
// Empty handle for a payload without text; throws on a malformed payload.
PropertySets::CPropertySetPtr ParseSetPayload(const PeerFrame &frame);
// Reply to a request: command + 1, FRAME_REPLY, the request's id.
PeerFrame MakeReply(const PeerFrame &request, const PropertySets::CPropertySetPtr &set,
                    bool compress = true);
// Unsolicited message (id 0).
PeerFrame MakeMessage(uint16_t command, const PropertySets::CPropertySetPtr &set,
                      bool compress = true);
// A reply set holding only "Result" with its "ErrCode".
PropertySets::CPropertySetPtr Result(uint32_t code);

// A loopback port bound but never listening: connects to it are refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort &) = delete;
  RefusingPort &operator=(const RefusingPort &) = delete;
  uint16_t Port() const { return m_port; }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

class TestPeer {
 public:
  enum class Mode {
    kTls,
    kPlain,
    kCloseDuringHandshake,  // reads the client's first bytes, then closes
    kSilent,                // accepts and never answers
  };
  struct Options {
    Mode mode = Mode::kTls;
    const TestCertificate *certificate = nullptr;  // default: TestPki::Shared().server
  };
  using Handler = std::function<void(PeerConnection &)>;
  using ReplyFunction = std::function<PropertySets::CPropertySetPtr(
      const PeerFrame &, const PropertySets::CPropertySetPtr &)>;

  TestPeer(Handler handler, Options options);
  explicit TestPeer(Handler handler) : TestPeer(std::move(handler), Options{}) {}
  // Shuts every connection down and joins every thread.
  ~TestPeer();
  TestPeer(const TestPeer &) = delete;
  TestPeer &operator=(const TestPeer &) = delete;

  uint16_t Port() const { return m_port; }
  int ConnectionsAccepted() const { return m_accepted.load(); }

  // Answers every request with command + 1 and what reply returns (an empty
  // set for a null function or result), until the client closes.
  static Handler Responder(ReplyFunction reply = nullptr);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler m_handler;
  Options m_options;
  SSL_CTX *m_context = nullptr;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_port = 0;
  std::atomic<int> m_accepted{0};
  std::atomic<bool> m_stopping{false};
  std::thread m_acceptThread;
  std::mutex m_mutex;  // guards m_threads and m_liveFds
  std::list<std::thread> m_threads;
  std::vector<int> m_liveFds;
};

}  // namespace qztest
