// Certificates for TLS tests, made at run time with OpenSSL: a test CA and
// server certificates signed by it. No key is ever stored in the repository.
#pragma once

#include <string>

namespace qztest {

struct TestCertificate {
  std::string certPem;  // the certificate, then its issuer when CA-signed
  std::string keyPem;
  std::string sha256Hex;  // of the certificate's DER form, lower-case
};

struct TestPki {
  std::string caPem;
  TestCertificate server;      // CA-signed; 127.0.0.1, ::1 and localhost
  TestCertificate otherHost;   // CA-signed; only the name other.invalid
  TestCertificate selfSigned;  // not CA-signed; 127.0.0.1

  // Generated once per process (key generation is the slow part).
  static const TestPki &Shared();
};

}  // namespace qztest
