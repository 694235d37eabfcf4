// TLS contexts: the client's, with peer verification from the application's
// registry key, and the server's, for the reference service and test peers.
#pragma once

#include <openssl/ssl.h>

#include <string>

#include "net/NetFailure.h"

namespace qz {

// Trust settings under HKEY_LOCAL_MACHINE "SOFTWARE\\Qz\\<AppName>".
struct TlsClientOptions {
  bool verify = true;        // "TlsVerify" dword; 0 turns checking off
  std::string caFile;        // "TlsCAFile": PEM of trusted certificates; empty: system store
  std::string pinSha256;     // "TlsPinSHA256": lower-case hex of the certificate's DER
};

TlsClientOptions ReadTlsClientOptions(const std::string &appName);

// Lower-case hex SHA-256 of the certificate's DER form; empty on failure.
std::string CertificateSha256Hex(X509 *certificate);

// Client context: TLS 1.2 or later, trust per the options. Null (after a log
// line, and *why says so) when it cannot be built. The caller frees it.
SSL_CTX *CreateClientContext(const TlsClientOptions &options, NetFailure *why = nullptr);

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
