// A client of the service that chooses its own loopback source address
// (127.0.0.2, 127.0.0.3, ...), so tests can stand for several hosts. It may
// stop after TCP (an idle connection) or go on with TLS and hand-written
// frames. Certificates are not checked: the tests are about the service.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/PropertySet.h"
#include "net/Frame.h"
#include "net/PropertySetPayload.h"

namespace qzsettd_test {

class SourceClient {
 public:
  SourceClient() = default;
  ~SourceClient() { Close(); }
  SourceClient(const SourceClient &) = delete;
  SourceClient &operator=(const SourceClient &) = delete;

  // TCP only: connects from `source` to 127.0.0.1:port.
  bool ConnectTcp(const std::string &source, uint16_t port) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    timeval wait{20, 0};  // no read or write in these tests waits longer
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return bind(m_fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
           connect(m_fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
  }

  // TCP, then the TLS handshake.
  bool Connect(const std::string &source, uint16_t port) {
    if (!ConnectTcp(source, port)) return false;
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context) return false;
    SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
    m_ssl = SSL_new(m_context);
    return m_ssl && SSL_set_fd(m_ssl, m_fd) == 1 && SSL_connect(m_ssl) == 1;
  }

  bool Write(const std::string &bytes) {
    return SSL_write(m_ssl, bytes.data(), int(bytes.size())) == int(bytes.size());
  }
  bool WriteFrame(const qz::FrameHeader &header, const std::string &payload = "") {
    uint8_t raw[qz::kFrameHeaderSize];
    qz::EncodeFrameHeader(header, raw);
    return Write(std::string(reinterpret_cast<char *>(raw), sizeof raw) + payload);
  }
  bool WriteRequest(uint16_t command, const PropertySets::CPropertySetPtr &set, uint32_t id) {
    std::vector<uint8_t> payload;
    qz::FrameHeader header;
    return qz::BuildPropertySetPayload(set, qz::FRAME_COMPRESSED, payload) &&
           qz::BuildFrameHeader(qz::kMsgTypeRemoteSettings, command, qz::FRAME_COMPRESSED,
                                payload.size(), id, header) &&
           WriteFrame(header, std::string(payload.begin(), payload.end()));
  }
  // The next frame and its set; false when none came within 20 s.
  bool ReadFrame(qz::FrameHeader &header, PropertySets::CPropertySetPtr &set) {
    std::string raw;
    if (!Read(raw, qz::kFrameHeaderSize)) return false;
    header = qz::DecodeFrameHeader(reinterpret_cast<const uint8_t *>(raw.data()));
    if (!qz::IsValidFrameLength(header.length)) return false;
    std::string payload;
    return Read(payload, header.length - qz::kFrameHeaderSize) &&
           qz::ParseFramePayload(header, reinterpret_cast<const uint8_t *>(payload.data()),
                                 payload.size(), qz::kMsgTypeRemoteSettings, 0, set);
  }
  // A request and its reply; an empty handle when either failed.
  PropertySets::CPropertySetPtr Request(uint16_t command,
                                        const PropertySets::CPropertySetPtr &set) {
    static uint32_t id = 0;
    qz::FrameHeader header;
    PropertySets::CPropertySetPtr reply;
    if (!WriteRequest(command, set, ++id) || !ReadFrame(header, reply)) return {};
    return reply ? reply : PropertySets::CPropertySet::Create();
  }

  // True when the service closed the connection (after whatever it sent
  // first); false when it was still open after 20 s.
  bool Closed() {
    char buffer[4096];
    for (;;) {
      errno = 0;
      const int n = m_ssl ? SSL_read(m_ssl, buffer, sizeof buffer)
                          : int(recv(m_fd, buffer, sizeof buffer, 0));
      if (n > 0) continue;
      if (n == 0) return true;
      return errno != EAGAIN && errno != EWOULDBLOCK;
    }
  }

  // Without waiting: whether the service has hung up (or reset) already.
  bool PeerGone() const {
    pollfd p{m_fd, POLLRDHUP, 0};
    return m_fd < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)));
  }

  void Close() {
    if (m_ssl) SSL_free(m_ssl);
    if (m_context) SSL_CTX_free(m_context);
    if (m_fd >= 0) close(m_fd);
    m_ssl = nullptr;
    m_context = nullptr;
    m_fd = -1;
  }

 private:
  bool Read(std::string &out, size_t length) {
    out.resize(length);
    size_t done = 0;
    while (done < length) {
      const int n = SSL_read(m_ssl, out.data() + done, int(length - done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  int m_fd = -1;
  SSL_CTX *m_context = nullptr;
  SSL *m_ssl = nullptr;
};

}  // namespace qzsettd_test
