// The service's TLS certificate and key: files the operator names, or a
// self-signed certificate made on first start and kept in the data folder.
#pragma once

#include <string>

namespace qzsettd {

constexpr const char *kSelfSignedCertName = "qzsettd-cert.pem";
constexpr const char *kSelfSignedKeyName = "qzsettd-key.pem";

struct ServerIdentity {
  std::string certPem;  // the certificate first, then any issuers
  std::string keyPem;
  std::string pinSha256;  // lower-case hex SHA-256 of the certificate's DER form
};

// With certFile and keyFile empty, loads the self-signed pair from dataDir,
// creating it (for listenHost, localhost, 127.0.0.1 and ::1) when absent.
bool LoadServerIdentity(const std::string &certFile, const std::string &keyFile,
                        const std::string &dataDir, const std::string &listenHost,
                        ServerIdentity &out, std::string &why);

// A new self-signed P-256 certificate valid for the names; for tests too.
bool CreateSelfSignedIdentity(const std::string &host, ServerIdentity &out, std::string &why);

}  // namespace qzsettd
