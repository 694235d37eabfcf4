/*
 * Builds a small PKI with OpenSSL: a P-256 CA, two leaf certificates it signs, and one self-signed
 * leaf. Each leaf is returned as a PEM certificate, an unencrypted PEM key and a SHA-256 hex
 * fingerprint. Every failure that Check tests throws std::runtime_error. Generate runs only once,
 * through the function-local static in Shared.
 */
#include "common/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace qztest {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr NewKey() {
  // A null result means generation failed.
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Sets the issuer and subject that extensions such as the subject key identifier read; this
  // works because the public key is set before any extension is added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so the local extension is freed.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer/issuerKey null: self-signed.
CertPtr MakeCert(EVP_PKEY *key, const char *commonName, X509 *issuer, EVP_PKEY *issuerKey,
                 bool isCa, const char *subjectAltName, long serial) {
  CertPtr cert(X509_new(), X509_free);
  Check(cert != nullptr, "X509_new");
  // Version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour ago (-3600 s) until seven days ahead (604800 s), so a small clock
  // difference does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME *name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
  // For a self-signed certificate, the issuer name is its own subject.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509 *signer = issuer ? issuer : cert.get();
  if (isCa) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    // Leaves only; a null name here would fail the extension and throw, and Generate always passes
    // one.
    AddExtension(cert.get(), signer, NID_subject_alt_name, subjectAltName);
  }
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // Signed by the issuer's key, or by its own key when self-signed.
  Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string CertPem(X509 *cert) {
  BIO *bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char *data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The memory BIO's data is not null-terminated, so the string is built from the returned length.
  std::string pem(data, size_t(n));
  BIO_free(bio);
  return pem;
}

std::string KeyPem(EVP_PKEY *key) {
  BIO *bio = BIO_new(BIO_s_mem());
  // Written without a cipher or password.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char *data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, size_t(n));
  BIO_free(bio);
  return pem;
}

// Hashes the DER form and writes each byte as two lower-case hex digits, high nibble first: 32
// bytes give 64 characters.
std::string Fingerprint(X509 *cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  X509_digest(cert, EVP_sha256(), digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

TestPki Generate() {
  TestPki pki;
  KeyPtr caKey = NewKey();
  CertPtr ca = MakeCert(caKey.get(), "qz test CA", nullptr, nullptr, true, nullptr, 1);
  pki.caPem = CertPem(ca.get());

  // Each leaf gets a fresh key, and its certPem is the leaf followed by the CA, which
  // MakeServerContext in TestPeer reads as a chain.
  auto issue = [&](const char *cn, const char *san, long serial) {
    KeyPtr key = NewKey();
    CertPtr cert = MakeCert(key.get(), cn, ca.get(), caKey.get(), false, san, serial);
    return TestCertificate{CertPem(cert.get()) + pki.caPem, KeyPem(key.get()),
                           Fingerprint(cert.get())};
  };
  // Serials 1 to 4 keep every certificate distinct under the one CA.
  pki.server = issue("127.0.0.1", "IP:127.0.0.1,IP:::1,DNS:localhost", 2);
  pki.otherHost = issue("other.invalid", "DNS:other.invalid", 3);

  KeyPtr selfKey = NewKey();
  CertPtr self = MakeCert(selfKey.get(), "127.0.0.1", nullptr, nullptr, false, "IP:127.0.0.1", 4);
  pki.selfSigned =
      TestCertificate{CertPem(self.get()), KeyPem(selfKey.get()), Fingerprint(self.get())};
  return pki;
}

}  // namespace

const TestPki &TestPki::Shared() {
  // C++11 makes this initialisation thread-safe, so only the first caller generates.
  static const TestPki pki = Generate();
  return pki;
}

}  // namespace qztest
