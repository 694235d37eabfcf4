// TLS socket on OpenSSL 3. A client connects and verifies the service's
// certificate; a server-side object takes over an accepted descriptor.
//
// One connection is read by one thread while others write. OpenSSL forbids
// concurrent calls on one SSL object, so each call is made under m_ioMutex
// on a non-blocking descriptor, and waiting for data happens outside it.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "net/BaseSocket.h"
#include "net/NetFailure.h"
#include "net/TlsContext.h"

namespace qz {

class CQzSSLSocket : public CQzBaseSocket {
 public:
  CQzSSLSocket() = default;
  ~CQzSSLSocket() override;

  // Application whose registry key holds the trust settings; "PowerShell"
  // unless set.
  void SetApplicationName(const std::string &appName);
  // Trust settings to use instead of the registry's.
  void SetClientOptions(const TlsClientOptions &options);

  // Server side: runs the TLS handshake on an accepted descriptor, which this
  // object owns from now on (closed on failure). Time-out in seconds.
  bool Accept(SocketHandle accepted, SSL_CTX *serverContext, int timeout);
  // Why the last Connect or Accept handshake failed; empty after a success.
  const std::string &HandshakeError() const { return m_handshakeError; }
  // Whether that handshake failed because its time-out ran out.
  bool HandshakeTimedOut() const { return m_handshakeTimedOut; }

  bool Connect(int addressMode, const std::u16string &host, uint32_t port, int timeout,
               bool resolveAll, bool shuffle, CancelSlot *cancelSlot,
               bool disableAutoTuning) override;
  bool WriteAll(const void *bytes, size_t length) override;
  bool ReadAll(void *buffer, size_t length, int timeout) override;
  SocketHandle GetHandle() const override { return m_socket.load(); }
  int Receive(void *buffer, size_t size, int timeout) override;
  int Send(const void *bytes, size_t length) override;
  void WaitForDisconnect() override;
  uint32_t GetPeerAddress() const override;
  std::u16string GetPeerAddressText(int *family = nullptr) const override;
  uint16_t GetPeerPort() const override;
  uint32_t GetLocalAddress() const override;
  std::u16string GetLocalAddressText(int *family = nullptr) const override;
  uint16_t GetLocalPort() const override;
  void Close() override;
  int Shutdown() override;
  bool HasPendingData() override;
  bool IsSecure() const override { return true; }
  // Why the last Connect failed; kNone after a success. Read by the thread
  // that connects.
  const NetFailure &ConnectFailure() const { return m_connectFailure; }
  uint16_t GetLocalFamily() const override;
  int GetLocalSockAddr(sockaddr_storage &out) const override;

 private:
  // Attaches ssl to the descriptor and runs the handshake; on failure
  // frees both and logs.
  // client is null on the server side; on a client's failure m_connectFailure says why.
  bool Handshake(SSL *ssl, SocketHandle s, const TlsClientOptions *client, int timeout,
                 const std::string &host);
  void SetHandshakeFailure(SSL *ssl, bool timedOut, int timeout, const TlsClientOptions &client,
                           const std::string &error);
  void CloseLocked();
  void FreeConnectionLocked();
  // Moves all `length` bytes with `step` (SSL_read or SSL_write under the
  // I/O lock), waiting for the socket whenever TLS asks; each wait may last
  // `timeout` seconds (0: no limit). SSL_ERROR_NONE when everything moved,
  // else what stopped it: an SSL error, kTransferClosed or kTransferTimedOut.
  template <class Byte, class Step>
  int TransferAll(Byte *p, size_t length, int timeout, Step step);

  std::mutex m_ioMutex;  // every call on m_ssl, and m_closed
  SSL *m_ssl = nullptr;
  bool m_closed = true;
  std::atomic<SocketHandle> m_socket{kInvalidSocket};
  std::string m_appName = "PowerShell";
  std::optional<TlsClientOptions> m_options;
  NetFailure m_connectFailure;       // written by Connect only
  std::string m_handshakeError;      // written by the thread that runs the handshake
  bool m_handshakeTimedOut = false;  // likewise
};

}  // namespace qz
