/*
 * Fake server for client tests on a loopback port, speaking frames of a 20-byte little-endian
 * header plus payload, either plain or over TLS. The constructor listens and starts an accept
 * thread, which starts a Serve thread for each connection. Depending on the Mode, Serve runs the
 * test's handler on a PeerConnection, reads a little and closes, or reads without ever answering.
 * The destructor wakes the accept loop through a pipe, shuts down live sockets so blocked handlers
 * return, and joins every thread. Payloads carry a property set as XML behind a 4-byte length,
 * optionally zlib-compressed, and free helpers build and parse them.
 */
#include "common/TestPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/PropertySetXml.h"

namespace qztest {

using PropertySets::CPropertySet;
using PropertySets::CPropertySetPtr;

namespace {

// 64 MiB (67108864 bytes); ReadFrame refuses longer frames before allocating.
constexpr uint32_t kMaxFrame = 64u * 1024u * 1024u;

// Little-endian: 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t Get32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Retries on EINTR; false on timeout or error, and a negative timeout waits without limit.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// Peer threads write to clients that may have gone: the broken pipe must
// show as a failed write, not as a signal.
void BlockSigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // The signal mask is per thread, so each peer thread calls this itself.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SSL_CTX *MakeServerContext(const TestCertificate &cert) {
  SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("SSL_CTX_new");
  BIO *certs = BIO_new_mem_buf(cert.certPem.data(), int(cert.certPem.size()));
  // The first PEM block is the leaf; the blocks after it become chain certificates, and add0 takes
  // ownership of each.
  X509 *leaf = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(ctx, leaf);
  X509_free(leaf);
  while (X509 *issuer = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr))
    SSL_CTX_add0_chain_cert(ctx, issuer);
  BIO_free(certs);
  BIO *keyBio = BIO_new_mem_buf(cert.keyPem.data(), int(cert.keyPem.size()));
  EVP_PKEY *key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  const bool ok =
      key && SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  EVP_PKEY_free(key);
  // Clears the error queue, including the end-of-data error left by the last PEM read.
  ERR_clear_error();
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("test peer certificate");
  }
  return ctx;
}

}  // namespace

// Before each read it waits up to timeoutMs, unless TLS already holds decrypted bytes that poll on
// the socket would not show; the timeout applies per read, not overall, and a negative one skips
// the wait.
bool PeerConnection::ReadExact(uint8_t *p, size_t n, int timeoutMs) {
  while (n > 0) {
    if (m_closed) return false;
    const bool buffered = m_ssl && SSL_pending(m_ssl) > 0;
    if (!buffered && timeoutMs >= 0 && !WaitReadable(m_fd, timeoutMs)) return false;
    // Caps each call at 2^30 bytes to fit the int length.
    const int chunk = int(std::min<size_t>(n, 1 << 30));
    const int got = m_ssl ? SSL_read(m_ssl, p, chunk) : int(recv(m_fd, p, size_t(chunk), 0));
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

// Header layout: type in bytes 0-3, version 4-7, command 8-9, flags 10-11, total length including
// the header 12-15, request id 16-19. For example, a length of 24 gives a 4-byte payload, and a
// length below 20 is rejected.
bool PeerConnection::ReadFrame(PeerFrame &frame, int timeoutMs) {
  uint8_t h[20];
  if (!ReadExact(h, sizeof h, timeoutMs)) return false;
  frame.type = Get32(h);
  frame.version = Get32(h + 4);
  frame.command = uint16_t(h[8] | h[9] << 8);
  frame.flags = uint16_t(h[10] | h[11] << 8);
  frame.length = Get32(h + 12);
  frame.requestId = Get32(h + 16);
  if (frame.length < 20 || frame.length > kMaxFrame) return false;
  frame.payload.assign(frame.length - 20, 0);
  return ReadExact(frame.payload.data(), frame.payload.size(), timeoutMs);
}

bool PeerConnection::WriteRaw(const void *bytes, size_t length) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  while (length > 0) {
    if (m_closed) return false;
    const int chunk = int(std::min<size_t>(length, 1 << 30));
    const int n =
        m_ssl ? SSL_write(m_ssl, p, chunk) : int(send(m_fd, p, size_t(chunk), MSG_NOSIGNAL));
    if (n <= 0) return false;
    p += n;
    length -= size_t(n);
  }
  return true;
}

bool PeerConnection::WriteFrame(const PeerFrame &frame) {
  std::vector<uint8_t> bytes(20 + frame.payload.size());
  Put32(bytes.data(), frame.type);
  Put32(bytes.data() + 4, frame.version);
  bytes[8] = uint8_t(frame.command);
  bytes[9] = uint8_t(frame.command >> 8);
  bytes[10] = uint8_t(frame.flags);
  bytes[11] = uint8_t(frame.flags >> 8);
  // A length of 0 means header plus payload; any non-zero length is sent unchanged even if it does
  // not match.
  Put32(bytes.data() + 12, frame.length ? frame.length : uint32_t(bytes.size()));
  Put32(bytes.data() + 16, frame.requestId);
  std::copy(frame.payload.begin(), frame.payload.end(), bytes.begin() + 20);
  return WriteRaw(bytes.data(), bytes.size());
}

// Repeated calls do nothing. It sends a TLS close_notify, then shuts down only the write side;
// Serve closes the descriptor.
void PeerConnection::Close() {
  if (m_closed) return;
  m_closed = true;
  if (m_ssl) SSL_shutdown(m_ssl);
  shutdown(m_fd, SHUT_WR);
}

// Discards incoming bytes until end of file or a read error (true), or until nothing arrives
// within timeoutMs (false); it returns false at once after our own Close.
bool PeerConnection::WaitForClose(int timeoutMs) {
  uint8_t byte;
  while (!m_closed && WaitReadable(m_fd, timeoutMs)) {
    const int n = m_ssl ? SSL_read(m_ssl, &byte, 1) : int(recv(m_fd, &byte, 1, 0));
    if (n <= 0) return true;
  }
  return false;
}

// Layout: a 4-byte length of the XML including its terminating NUL, then that text or its
// compress2 output; for example "<a/>" has length 5. A null or empty set gives only four zero
// bytes.
std::vector<uint8_t> MakeSetPayload(const CPropertySetPtr &set, bool compress) {
  std::vector<uint8_t> payload(4, 0);
  if (!set || set->Empty()) return payload;
  std::string text = PropertySets::PropertySetToXmlUtf8(set, "RootXML");
  const uLong textLength = uLong(text.size() + 1);
  Put32(payload.data(), uint32_t(textLength));
  const auto *bytes = reinterpret_cast<const Bytef *>(text.c_str());
  if (!compress) {
    payload.insert(payload.end(), bytes, bytes + textLength);
    return payload;
  }
  uLongf size = compressBound(textLength);
  std::vector<uint8_t> data(size);
  if (compress2(data.data(), &size, bytes, textLength, Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("compress2");
  payload.insert(payload.end(), data.begin(), data.begin() + long(size));
  return payload;
}

// A zero length gives a null set. Compressed text must inflate to exactly the stated length, while
// plain text takes every byte after the prefix; either way the text is cut at its first NUL.
CPropertySetPtr ParseSetPayload(const PeerFrame &frame) {
  if (frame.payload.size() < 4) throw std::runtime_error("payload shorter than its text length");
  const uint32_t textLength = Get32(frame.payload.data());
  if (textLength == 0) return {};
  std::string text;
  if (frame.flags & kPeerCompressed) {
    text.resize(textLength);
    uLongf size = textLength;
    if (uncompress(reinterpret_cast<Bytef *>(&text[0]), &size, frame.payload.data() + 4,
                   uLong(frame.payload.size() - 4)) != Z_OK ||
        size != textLength)
      throw std::runtime_error("bad compressed payload");
  } else {
    text.assign(frame.payload.begin() + 4, frame.payload.end());
  }
  text.resize(std::strlen(text.c_str()));
  return PropertySets::XmlToPropertySetUtf8(text, "RootXML");
}

// The reply keeps the request's type, version and id, uses the next command number, and sets the
// channel and reply flags.
PeerFrame MakeReply(const PeerFrame &request, const CPropertySetPtr &set, bool compress) {
  PeerFrame reply;
  reply.type = request.type;
  reply.version = request.version;
  reply.command = uint16_t(request.command + 1);
  reply.flags = uint16_t(kPeerChannel | kPeerReply | (compress ? kPeerCompressed : 0));
  reply.requestId = request.requestId;
  reply.payload = MakeSetPayload(set, compress);
  return reply;
}

// Only command, flags and payload are set; the other fields keep PeerFrame's defaults.
PeerFrame MakeMessage(uint16_t command, const CPropertySetPtr &set, bool compress) {
  PeerFrame message;
  message.command = command;
  message.flags = uint16_t(kPeerChannel | (compress ? kPeerCompressed : 0));
  message.payload = MakeSetPayload(set, compress);
  return message;
}

// Builds {Result: {ErrCode: code}}.
CPropertySetPtr Result(uint32_t code) {
  CPropertySetPtr reply = CPropertySet::Create();
  CPropertySetPtr result = CPropertySet::Create();
  result->SetUInt32("ErrCode", code);
  reply->SetPropertySet("Result", result);
  return reply;
}

// Binds a loopback socket to port 0 to obtain a port but never listens on it, so connections to
// m_port are refused while the object lives.
RefusingPort::RefusingPort() {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
  m_port = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() { close(m_fd); }

// For each connection, it reads frames with a 30 s timeout and answers each one with the reply
// function's set, or with an empty payload when there is no function; it stops at the first failed
// read or write.
TestPeer::Handler TestPeer::Responder(ReplyFunction reply) {
  return [reply](PeerConnection &conn) {
    PeerFrame request;
    while (conn.ReadFrame(request, 30000)) {
      CPropertySetPtr set = reply ? reply(request, ParseSetPayload(request)) : CPropertySetPtr();
      if (!conn.WriteFrame(MakeReply(request, set))) return;
    }
  };
}

TestPeer::TestPeer(Handler handler, Options options)
    : m_handler(std::move(handler)), m_options(options) {
  // Without a named certificate, the shared CA-signed server certificate is used.
  if (!m_options.certificate) m_options.certificate = &TestPki::Shared().server;
  if (m_options.mode == Mode::kTls) m_context = MakeServerContext(*m_options.certificate);
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose; getsockname then reads the chosen port. The wake pipe is
  // created here for the destructor.
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 64) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0 ||
      pipe2(m_wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("test peer cannot listen");
  }
  m_port = ntohs(addr.sin_port);
  // Started last, after m_port is set and every descriptor exists.
  m_acceptThread = std::thread(&TestPeer::AcceptLoop, this);
}

// Order matters: the wake byte ends the accept loop, joining it stops m_threads from growing, and
// shutting down live sockets makes blocked handler reads fail before their threads are joined.
TestPeer::~TestPeer() {
  m_stopping = true;
  const char wake = 1;
  (void)!write(m_wake[1], &wake, 1);
  m_acceptThread.join();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int fd : m_liveFds) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread &t : m_threads) t.join();  // no new threads once accepting stopped
  close(m_listen);
  close(m_wake[0]);
  close(m_wake[1]);
  SSL_CTX_free(m_context);
}

void TestPeer::AcceptLoop() {
  BlockSigpipe();
  while (!m_stopping) {
    pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    // Any event on the wake pipe ends the loop, even with a connection pending.
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_accepted;
    // The lock orders this against Serve's removal and the destructor's shutdowns; the fd is
    // listed before its thread starts.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_liveFds.push_back(fd);
    m_threads.emplace_back(&TestPeer::Serve, this, fd);
  }
}

void TestPeer::Serve(int fd) {
  BlockSigpipe();
  // Nothing in a test may hang on the peer for ever.
  timeval guard{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
  int one = 1;
  // TCP_NODELAY sends small frames at once.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  PeerConnection conn;
  conn.m_fd = fd;
  switch (m_options.mode) {
    case Mode::kCloseDuringHandshake: {
      // Reads up to 16 bytes of the client's first data, within 10 s, then closes without
      // answering.
      uint8_t hello[16];
      if (WaitReadable(fd, 10000)) (void)!recv(fd, hello, sizeof hello, 0);
      break;
    }
    case Mode::kSilent:
      // Drains input in 100 ms polls without replying, until the client closes or the peer stops.
      while (!m_stopping) {
        uint8_t sink[512];
        if (WaitReadable(fd, 100) && recv(fd, sink, sizeof sink, 0) <= 0) break;
      }
      break;
    case Mode::kPlain:
      m_handler(conn);
      break;
    case Mode::kTls:
      conn.m_ssl = SSL_new(m_context);
      SSL_set_fd(conn.m_ssl, fd);
      // The handler runs only after a successful TLS handshake.
      if (SSL_accept(conn.m_ssl) == 1) m_handler(conn);
      ERR_clear_error();
      break;
  }
  // The fd is removed from m_liveFds before close, so the destructor never shuts down a reused
  // descriptor number.
  conn.Close();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_liveFds.erase(std::find(m_liveFds.begin(), m_liveFds.end(), fd));
  }
  if (conn.m_ssl) SSL_free(conn.m_ssl);
  close(fd);
}

}  // namespace qztest
