/*
 * Runs a TLS connection over a non-blocking socket at either end. Connect loads trust options,
 * dials TCP, sets the name to verify and handshakes as client. Accept handshakes as server on a
 * descriptor that is already accepted. The handshake and the transfer loops retry each OpenSSL
 * call, polling in whichever direction the library asks for until a deadline. m_ioMutex guards
 * m_ssl and m_closed, while m_socket is atomic so the address getters read it without the lock. A
 * failed connect leaves its reason in m_connectFailure.
 */
#include "net/SSLSocket.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "net/SocketRoutines.h"
#include "net/TlsLibrary.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the descriptor; timeout in seconds, 0 or less without limit.
// kYes also covers hang-up and errors: the next TLS call reports them.
enum class Ready { kYes, kTimeOut, kFailed };

// Any non-zero poll result without POLLNVAL is kYes, including errors and hang-up; the next TLS
// call reports those.
Ready WaitReady(SocketHandle s, short events, int timeout, Clock::time_point deadline) {
  short revents = 0;
  const int rc = PollUntil(s, events, timeout, deadline, &revents);
  if (rc < 0 || (revents & POLLNVAL)) return Ready::kFailed;
  return rc == 0 ? Ready::kTimeOut : Ready::kYes;
}

// Decides whether verification matches the certificate against an IP address or a host name.
bool IsIpLiteral(const std::string &host) {
  uint8_t bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

void CloseDescriptor(SocketHandle s) {
  // Switched back to blocking first so that queued data can drain under linger; then the socket is
  // shut down and closed.
  SetSocketNonBlocking(s, false);  // let linger deliver what is queued
  ShutdownSocket(s, true);
  CloseSocket(s);
}

}  // namespace

// Frees under the same lock the transfer loops take around each OpenSSL call.
CQzSSLSocket::~CQzSSLSocket() {
  std::lock_guard<std::mutex> lock(m_ioMutex);
  FreeConnectionLocked();
}

void CQzSSLSocket::SetApplicationName(const std::string &appName) { m_appName = appName; }

void CQzSSLSocket::SetClientOptions(const TlsClientOptions &options) { m_options = options; }

// m_closed makes repeated calls harmless. The descriptor is swapped out first, so getters see it
// as invalid. close_notify is sent unless it was already sent, and the peer's reply is not
// awaited.
void CQzSSLSocket::CloseLocked() {
  if (m_closed) return;
  const SocketHandle s = m_socket.exchange(kInvalidSocket);
  if (m_ssl && !(SSL_get_shutdown(m_ssl) & SSL_SENT_SHUTDOWN)) {
    ERR_clear_error();
    SSL_shutdown(m_ssl);  // the peer's answer is not awaited
  }
  if (s != kInvalidSocket) CloseDescriptor(s);
  m_closed = true;
}

// Closes before freeing; SSL_free on a null pointer does nothing in OpenSSL.
void CQzSSLSocket::FreeConnectionLocked() {
  CloseLocked();
  SSL_free(m_ssl);
  m_ssl = nullptr;
}

void CQzSSLSocket::SetHandshakeFailure(SSL *ssl, bool timedOut, int timeout,
                                       const TlsClientOptions &client, const std::string &error) {
  NetFailure *why = &m_connectFailure;
  if (timedOut) {
    SetNetFailure(why, NetFailureKind::kTimedOut,
                  "no TLS handshake within " + std::to_string(timeout) +
                      " s (the port accepts connections, but no TLS service answers)");
    return;
  }
  const long verifyResult = SSL_get_verify_result(ssl);
  // A certificate that failed verification is not the session's peer yet;
  // the chain as received still holds it first.
  STACK_OF(X509) *chain = SSL_get_peer_cert_chain(ssl);
  X509 *certificate = chain && sk_X509_num(chain) > 0 ? sk_X509_value(chain, 0) : nullptr;
  // With checking off, a passing verify result or no certificate received, the failure is reported
  // as a plain handshake error carrying the OpenSSL text.
  if (!client.verify || verifyResult == X509_V_OK || !certificate) {
    SetNetFailure(why, NetFailureKind::kTlsHandshake, "the TLS handshake failed (" + error + ")");
    return;
  }
  const std::string reason = X509_verify_cert_error_string(verifyResult);
  const std::string presented = CertificateSha256Hex(certificate);
  // Used only to tell the reader where the trust settings live.
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\" + m_appName;
  // The checks run in order: a name mismatch first, then a configured pin, then no CA file at all,
  // and otherwise the CA file did not trust the chain.
  if (verifyResult == X509_V_ERR_HOSTNAME_MISMATCH ||
      verifyResult == X509_V_ERR_IP_ADDRESS_MISMATCH) {
    SetNetFailure(
        why, NetFailureKind::kTlsNameMismatch,
        "the service's certificate is trusted but made out for another name (" + reason + ")");
  } else if (!client.pinSha256.empty()) {
    SetNetFailure(why, NetFailureKind::kTlsPinMismatch,
                  "the service's certificate (SHA-256 " + presented +
                      ") does not match \"TlsPinSHA256\" " + client.pinSha256 + " under " + key +
                      ", and its chain is not trusted either (" + reason + ")");
  } else if (client.caFile.empty()) {
    SetNetFailure(why, NetFailureKind::kTlsNoTrust,
                  "the service's certificate is not trusted (" + reason +
                      ") and no trust is configured: set \"TlsPinSHA256\" (this certificate's is " +
                      presented + ", check it at the service) or \"TlsCAFile\" under " + key);
  } else {
    SetNetFailure(why, NetFailureKind::kTlsNotTrusted,
                  "the service's certificate is not trusted by \"TlsCAFile\" " + client.caFile +
                      " (" + reason + ")");
  }
}

bool CQzSSLSocket::Handshake(SSL *ssl, SocketHandle s, const TlsClientOptions *client, int timeout,
                             const std::string &host) {
  const bool server = client == nullptr;
  // From this call on, Handshake owns ssl and s: every failure path frees ssl and closes the
  // descriptor. The BIO is made only once the socket is non-blocking.
  BIO *bio = SetSocketNonBlocking(s, true) ? NewSocketBio(s) : nullptr;
  if (!bio) {
    const std::string error = TlsErrorText();
    LogTrace("%s : %s\n", "SSL_set_fd() failed", error.c_str());
    SetNetFailure(&m_connectFailure, NetFailureKind::kTlsHandshake,
                  "SSL_set_fd() failed: " + error);
    SSL_free(ssl);
    CloseDescriptor(s);
    return false;
  }
  SSL_set_bio(ssl, bio, bio);
  // The handshake is bounded by the connect time-out, so a peer that
  // accepts TCP and then stays silent cannot hold the caller.
  const auto deadline = DeadlineAfter(timeout);
  // Reset at each attempt so that text from an earlier failure does not linger.
  m_handshakeError.clear();
  m_handshakeTimedOut = false;
  for (;;) {
    ERR_clear_error();
    const int rc = server ? SSL_accept(ssl) : SSL_connect(ssl);
    // A return of 1 means the handshake is done. WANT_READ or WANT_WRITE means wait and retry, and
    // anything else ends the handshake.
    if (rc >= 1) return true;
    const int err = SSL_get_error(ssl, rc);
    Ready ready = Ready::kFailed;
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
      ready = WaitReady(s, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeout, deadline);
    if (ready == Ready::kYes) continue;
    const std::string why = ready == Ready::kTimeOut ? "handshake timed out" : TlsErrorText();
    m_handshakeError = why;
    m_handshakeTimedOut = ready == Ready::kTimeOut;
    LogTrace("%s : %s\n", server ? "ssl accept error!" : "ssl connect error!", why.c_str());
    const long verifyResult = SSL_get_verify_result(ssl);
    // !server implies client is non-null, so the pin test below can dereference it.
    if (!server && verifyResult != X509_V_OK) {
      LogMessage(kLogError, kLogModuleLogger, 0, "TLS certificate of %s rejected: %s%s\n",
                 host.c_str(), X509_verify_cert_error_string(verifyResult),
                 !client->pinSha256.empty() ? " (and it does not match TlsPinSHA256)" : "");
    }
    if (client) SetHandshakeFailure(ssl, ready == Ready::kTimeOut, timeout, *client, why);
    SSL_free(ssl);
    CloseDescriptor(s);
    return false;
  }
}

bool CQzSSLSocket::Connect(int addressMode, const std::u16string &host, uint32_t port, int timeout,
                           bool resolveAll, bool shuffle, CancelSlot *cancelSlot,
                           bool disableAutoTuning) {
  {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    FreeConnectionLocked();
  }
  // Cleared before each attempt; each failing step below writes its own reason into it.
  m_connectFailure = NetFailure{};
  // Options given through SetClientOptions take precedence over those ClientTrust returns for
  // m_appName.
  const TlsClientOptions options = m_options ? *m_options : ClientTrust(m_appName);
  const std::string hostText = Utf16ToUtf8(host);
  if (!options.verify) {
    LogMessage(kLogWarning, kLogModuleLogger, 0,
               "TLS certificate checking is off (TlsVerify 0) for %s\n", hostText.c_str());
  }
  // Held until the handshake is over: its check runs during the handshake.
  const std::shared_ptr<const TlsClientContext> context = ClientContext(options, &m_connectFailure);
  if (!context) return false;
  SocketHandle s = ConnectTcp(host, port, timeout, resolveAll, shuffle, cancelSlot,
                              disableAutoTuning, addressMode, &m_connectFailure);
  // ConnectTcp was handed m_connectFailure to report into.
  if (s == kInvalidSocket) return false;
  SSL *ssl = SSL_new(context->Get());
  if (!ssl) {
    LogTrace("Error creating ssl context\n");
    SetNetFailure(&m_connectFailure, NetFailureKind::kTlsHandshake, "no TLS connection object");
    CloseDescriptor(s);
    return false;
  }
  // An IP literal is matched against the certificate's IP entries. A name is set both for
  // verification and as SNI. With checking off, neither is set.
  if (options.verify) {
    const bool hostSet =
        IsIpLiteral(hostText)
            ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hostText.c_str()) == 1
            : SSL_set1_host(ssl, hostText.c_str()) == 1 &&
                  SSL_set_tlsext_host_name(ssl, hostText.c_str()) == 1;
    if (!hostSet) {
      LogMessage(kLogError, kLogModuleLogger, 0, "TLS cannot check the name %s\n",
                 hostText.c_str());
      SetNetFailure(&m_connectFailure, NetFailureKind::kTlsNameMismatch,
                    "the name " + hostText + " cannot be checked against a certificate");
      SSL_free(ssl);
      CloseDescriptor(s);
      return false;
    }
  }
  // On failure Handshake has already freed ssl and closed s.
  if (!Handshake(ssl, s, &options, timeout, hostText)) return false;
  m_connectFailure = NetFailure{};
  // The session is published under the lock only after the handshake, so transfers never see a
  // half-built connection.
  std::lock_guard<std::mutex> lock(m_ioMutex);
  m_ssl = ssl;
  m_socket.store(s);
  m_closed = false;
  return true;
}

// accepted is owned from the call on and is closed on every failure.
bool CQzSSLSocket::Accept(SocketHandle accepted, SSL_CTX *serverContext, int timeout) {
  {
    std::lock_guard<std::mutex> lock(m_ioMutex);
    FreeConnectionLocked();
  }
  SSL *ssl = serverContext ? SSL_new(serverContext) : nullptr;
  if (!ssl) {
    LogTrace("Error creating ssl context\n");
    CloseDescriptor(accepted);
    return false;
  }
  // A null client selects SSL_accept and skips the client failure report.
  if (!Handshake(ssl, accepted, nullptr, timeout, std::string())) return false;
  std::lock_guard<std::mutex> lock(m_ioMutex);
  m_ssl = ssl;
  m_socket.store(accepted);
  m_closed = false;
  return true;
}

// Negative so that they cannot collide with OpenSSL's SSL_ERROR_* codes, which are not negative.
constexpr int kTransferClosed = -1;
constexpr int kTransferTimedOut = -2;

// Moves all length bytes. It returns SSL_ERROR_NONE, an SSL_ERROR_* code, or one of the two values
// above. The lock covers each OpenSSL call but not the poll, so Close can run during a wait; the
// next pass then returns kTransferClosed.
template <class Byte, class Step>
int CQzSSLSocket::TransferAll(Byte *p, size_t length, int timeout, Step step) {
  while (length > 0) {
    int n = 0, err = SSL_ERROR_NONE;
    SocketHandle s = kInvalidSocket;
    {
      std::lock_guard<std::mutex> lock(m_ioMutex);
      if (m_closed || !m_ssl) return kTransferClosed;
      s = m_socket.load();
      ERR_clear_error();
      // Each call is capped at INT_MAX because OpenSSL takes an int length; the loop carries on
      // with the rest.
      n = step(m_ssl, p, int(length > INT_MAX ? INT_MAX : length));
      if (n <= 0) err = SSL_get_error(m_ssl, n);
    }
    if (n > 0) {
      p += n;
      length -= size_t(n);
      continue;
    }
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return err;
    // A fresh deadline for each wait, so the time-out bounds each wait rather than the whole
    // transfer; 0 waits without limit.
    const Ready ready = WaitReady(s, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeout,
                                  DeadlineAfter(timeout));
    if (ready == Ready::kTimeOut) return kTransferTimedOut;
    if (ready == Ready::kFailed) return err;
  }
  return SSL_ERROR_NONE;
}

// A time-out of 0, so a write waits as long as the socket needs.
bool CQzSSLSocket::WriteAll(const void *bytes, size_t length) {
  const int err =
      TransferAll(static_cast<const uint8_t *>(bytes), length, 0,
                  [](SSL *ssl, const uint8_t *from, int n) { return SSL_write(ssl, from, n); });
  if (err == SSL_ERROR_NONE) return true;
  if (err != kTransferClosed) LogTrace("SSL write failed: %s\n", TlsErrorText().c_str());
  return false;
}

// The time-out applies to each wait for data, as for the plain socket.
bool CQzSSLSocket::ReadAll(void *buffer, size_t length, int timeout) {
  // Cleared so that ETIME afterwards marks a time-out and nothing else.
  errno = 0;
  const int err =
      TransferAll(static_cast<uint8_t *>(buffer), length, timeout,
                  [](SSL *ssl, uint8_t *into, int n) { return SSL_read(ssl, into, n); });
  switch (err) {
    case SSL_ERROR_NONE:
      return true;
    case kTransferClosed:
      return false;
    case kTransferTimedOut:
      errno = ETIME;
      return false;
    case SSL_ERROR_ZERO_RETURN:
      LogTrace("Failed: to read from socket closed by peer\n");
      return false;
    default:
      LogTrace("SSL read failed: %s\n", TlsErrorText().c_str());
      return false;
  }
}

// Returns the bytes read, possibly fewer than size; 0 when the peer ended the TLS session; or -1,
// with errno ETIME on a time-out. Unlike ReadAll, one deadline covers all its waits.
int CQzSSLSocket::Receive(void *buffer, size_t size, int timeout) {
  const auto deadline = DeadlineAfter(timeout);
  for (;;) {
    int n = 0, err = SSL_ERROR_NONE;
    SocketHandle s = kInvalidSocket;
    {
      std::lock_guard<std::mutex> lock(m_ioMutex);
      if (m_closed || !m_ssl) return -1;
      s = m_socket.load();
      ERR_clear_error();
      n = SSL_read(m_ssl, buffer, int(size > INT_MAX ? INT_MAX : size));
      if (n <= 0) err = SSL_get_error(m_ssl, n);
    }
    if (n > 0) return n;
    if (err == SSL_ERROR_ZERO_RETURN) return 0;
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return -1;
    const Ready ready =
        WaitReady(s, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeout, deadline);
    if (ready == Ready::kTimeOut) errno = ETIME;
    if (ready != Ready::kYes) return -1;
  }
}

// Returns as soon as any bytes are written, possibly fewer than length, and waits without a
// time-out. A TLS write may need to read first, so the poll direction follows what OpenSSL asked
// for.
int CQzSSLSocket::Send(const void *bytes, size_t length) {
  for (;;) {
    int n = 0, err = SSL_ERROR_NONE;
    SocketHandle s = kInvalidSocket;
    {
      std::lock_guard<std::mutex> lock(m_ioMutex);
      if (m_closed || !m_ssl) return -1;
      s = m_socket.load();
      ERR_clear_error();
      n = SSL_write(m_ssl, bytes, int(length > INT_MAX ? INT_MAX : length));
      if (n <= 0) err = SSL_get_error(m_ssl, n);
    }
    if (n > 0) return n;
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return -1;
    if (WaitReady(s, err == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, 0, Clock::now()) !=
        Ready::kYes)
      return -1;
  }
}

// Reads one byte at a time with no time-out until a read fails, such as when the peer closes.
void CQzSSLSocket::WaitForDisconnect() {
  LogTrace("SSL waiting for client to disconnect\n");
  uint8_t byte = 0;
  while (ReadAll(&byte, 1, 0)) LogTrace("SSL Waiting data 0x%02x\n", byte);
  LogTrace("SSL Waiting data stopped\n");
  LogTrace("SSL client ready\n");
}

// These load the atomic descriptor without the lock; after Close it holds kInvalidSocket.
uint32_t CQzSSLSocket::GetPeerAddress() const { return SocketIPv4Address(m_socket.load(), true); }
std::u16string CQzSSLSocket::GetPeerAddressText(int *family) const {
  return SocketAddressText(m_socket.load(), true, family);
}
uint16_t CQzSSLSocket::GetPeerPort() const { return SocketPort(m_socket.load(), true); }
uint32_t CQzSSLSocket::GetLocalAddress() const { return SocketIPv4Address(m_socket.load(), false); }
std::u16string CQzSSLSocket::GetLocalAddressText(int *family) const {
  return SocketAddressText(m_socket.load(), false, family);
}
uint16_t CQzSSLSocket::GetLocalPort() const { return SocketPort(m_socket.load(), false); }

void CQzSSLSocket::Close() {
  std::lock_guard<std::mutex> lock(m_ioMutex);
  CloseLocked();
}

// Acts on the descriptor only, without the lock and without touching the TLS state.
int CQzSSLSocket::Shutdown() { return ShutdownSocket(m_socket.load(), false); }

// Counts bytes OpenSSL has already decrypted and buffered; these can wait while the socket itself
// shows nothing to read.
bool CQzSSLSocket::HasPendingData() {
  std::lock_guard<std::mutex> lock(m_ioMutex);
  return !m_closed && m_ssl && SSL_pending(m_ssl) > 0;
}

uint16_t CQzSSLSocket::GetLocalFamily() const {
  sockaddr_storage a;
  GetLocalSockAddr(a);
  return a.ss_family;
}

int CQzSSLSocket::GetLocalSockAddr(sockaddr_storage &out) const {
  return SocketLocalSockAddr(m_socket.load(), out);
}

}  // namespace qz
