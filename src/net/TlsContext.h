// TLS contexts: the client's, with peer verification from the application's
// registry key, and the server's, for the reference service and test peers.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <tuple>

#include "net/NetFailure.h"

namespace qz {

// Trust settings under HKEY_LOCAL_MACHINE "SOFTWARE\\Qz\\<AppName>".
struct TlsClientOptions {
  bool verify = true;     // "TlsVerify" dword; 0 turns checking off
  std::string caFile;     // "TlsCAFile": PEM of trusted certificates; empty: system store
  std::string pinSha256;  // "TlsPinSHA256": lower-case hex of the certificate's DER

  bool operator<(const TlsClientOptions &other) const {
    return std::tie(verify, caFile, pinSha256) <
           std::tie(other.verify, other.caFile, other.pinSha256);
  }
};

TlsClientOptions ReadTlsClientOptions(const std::string &appName);

// The trust of appName's client connects. The library's start-up reads it
// (LoadClientTrust, which also drops the cached contexts, so a trust file is
// read again too); ClientTrust hands out what was read, and reads the
// registry again only when its file is another one or has changed since
// (its size or modification time differ, or it changed so recently that a
// change could hide in the same timestamp).
void LoadClientTrust(const std::string &appName);
TlsClientOptions ClientTrust(const std::string &appName);

// Lower-case hex SHA-256 of the certificate's DER form; empty on failure.
std::string CertificateSha256Hex(X509 *certificate);

// The client context of one trust configuration: TLS 1.2 or later, and the
// check of the service's certificate (a pinned certificate is accepted
// whatever its chain; otherwise the chain must lead to the trust file's
// certificates, or to the system store's, which is read only when a check
// first needs it). Immutable once made, so any number of connects share it.
class TlsClientContext {
 public:
  ~TlsClientContext();
  TlsClientContext(const TlsClientContext &) = delete;
  TlsClientContext &operator=(const TlsClientContext &) = delete;

  SSL_CTX *Get() const { return m_context; }
  const TlsClientOptions &Options() const { return m_options; }

 private:
  friend std::shared_ptr<const TlsClientContext> ClientContext(const TlsClientOptions &,
                                                               NetFailure *);
  explicit TlsClientContext(const TlsClientOptions &options) : m_options(options) {}
  static int VerifyPeer(X509_STORE_CTX *store, void *self);

  TlsClientOptions m_options;
  SSL_CTX *m_context = nullptr;
  X509_STORE *m_trustFile = nullptr;  // the certificates of options.caFile, when set
};

// The context for options: made on first use, then shared from a small
// process-wide cache keyed by the trust settings (thread-safe; a context
// lives while a cache entry or a caller holds it). Null (after a log line,
// and *why says so) when it cannot be made, e.g. an unreadable trust file.
std::shared_ptr<const TlsClientContext> ClientContext(const TlsClientOptions &options,
                                                      NetFailure *why = nullptr);

// Server context: TLS 1.2 or later, one certificate chain and key.
class TlsServerContext {
 public:
  TlsServerContext();
  ~TlsServerContext();
  TlsServerContext(const TlsServerContext &) = delete;
  TlsServerContext &operator=(const TlsServerContext &) = delete;

  // certChainPem: the server certificate first, then its issuers.
  bool UsePem(const std::string &certChainPem, const std::string &keyPem);
  SSL_CTX *Get() const { return m_context; }

 private:
  SSL_CTX *m_context = nullptr;
};

}  // namespace qz
