/*
 * Produces the TLS certificate, key and SHA-256 pin that the server uses. LoadServerIdentity
 * either reads the operator's pair or, when none is named, has CreateSelfSignedIdentity make a
 * self-signed P-256 pair that WriteFileReplacing stores in the data folder on first start. In both
 * cases it reads the pair back from disk and computes the pin from the certificate text. OpenSSL
 * objects are held in unique_ptrs with the matching free function, so every early return releases
 * them.
 */
#include "startup/ServerIdentity.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "net/TlsContext.h"
#include "startup/DataPath.h"

namespace qzsettd {
namespace {

// Lets unique_ptr call an OpenSSL free function, which is a plain function rather than a deleter
// type.
template <class T, void (*Free)(T *)>
struct Deleter {
  void operator()(T *p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;

// The pointer refers into the BIO's own buffer, so the text is copied before the BIO is freed.
std::string BioText(BIO *bio) {
  char *data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, size_t(length)) : std::string();
}

// 16 bytes hold an IPv6 address, the larger of the two forms.
bool IsIpLiteral(const std::string &host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool AddExtension(X509 *cert, int nid, const std::string &value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is passed as both issuer and subject, since it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// PEM_read_bio_X509 takes the first certificate in the text. If parsing fails, the pin is left
// empty and the function returns false.
bool PinOf(const std::string &certPem, std::string &pin) {
  BioPtr bio(BIO_new_mem_buf(certPem.data(), int(certPem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  pin = cert ? qz::CertificateSha256Hex(cert.get()) : std::string();
  return !pin.empty();
}

// Operator-named files may well be links (certificate stores use them).
// `why` names the file and what is wrong with it.
bool ReadPem(const std::string &path, std::string &out, std::string &why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  if (out.empty() || out.size() >= (1u << 20)) {
    why = path + (out.empty() ? " is empty" : " is larger than 1 MiB");
    return false;
  }
  return true;
}

bool FileExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

bool CreateSelfSignedIdentity(const std::string &host, ServerIdentity &out, std::string &why) {
  KeyPtr key(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  if (!key || !cert) {
    why = "cannot generate a key";
    return false;
  }
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> serial(BN_new());
  // The serial is 120 random bits. From here on, any failed step leaves ok false and the && chain
  // skips the remaining steps.
  bool ok = serial && BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr;
  // The version value 2 denotes X.509 v3, which the extensions below require.
  ok = ok && X509_set_version(cert.get(), 2) == 1;
  // Valid from an hour before now, so a client whose clock runs up to an hour behind still accepts
  // it. It expires ten 365-day years ahead, which is 315,360,000 seconds.
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr;
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) != nullptr;
  X509_NAME *name = X509_get_subject_name(cert.get());
  ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char *>("qzsettd"), -1, -1,
                                        0) == 1;
  // The subject name is reused as the issuer, which makes the certificate self-signed.
  ok = ok && X509_set_issuer_name(cert.get(), name) == 1;
  ok = ok && X509_set_pubkey(cert.get(), key.get()) == 1;
  std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
  if (!host.empty() && host != "localhost" && host != "127.0.0.1" && host != "::1" &&
      host != "0.0.0.0" && host != "::" && host.find(',') == std::string::npos)
    names += (IsIpLiteral(host) ? ",IP:" : ",DNS:") + host;
  ok = ok && AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  ok = ok && AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
  ok = ok && AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  ok = ok && AddExtension(cert.get(), NID_subject_alt_name, names);
  ok = ok && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) {
    why = "cannot build the certificate";
    return false;
  }
  BioPtr certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
  if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
          1) {
    why = "cannot write the certificate";
    return false;
  }
  out.certPem = BioText(certBio.get());
  out.keyPem = BioText(keyBio.get());
  out.pinSha256 = qz::CertificateSha256Hex(cert.get());
  return true;
}

bool LoadServerIdentity(const std::string &certFile, const std::string &keyFile,
                        const std::string &dataDir, const std::string &listenHost,
                        ServerIdentity &out, std::string &why) {
  if (certFile.empty() != keyFile.empty()) {
    why = "a certificate needs its key and the other way round";
    return false;
  }
  std::string certPath = certFile, keyPath = keyFile;
  if (certFile.empty()) {
    certPath = dataDir + "/" + kSelfSignedCertName;
    keyPath = dataDir + "/" + kSelfSignedKeyName;
    // The pair is created only when neither file exists. If just one is present, the reads below
    // fail with a message naming the missing file.
    if (!FileExists(certPath) && !FileExists(keyPath)) {
      ServerIdentity made;
      if (!CreateSelfSignedIdentity(listenHost, made, why)) return false;
      // The key is written first: a certificate without its key is useless.
      if (!WriteFileReplacing(keyPath, made.keyPem, why) ||
          !WriteFileReplacing(certPath, made.certPem, why))
        return false;
    }
  }
  // A newly made pair is read back as well, so both cases go through the same checks.
  if (!ReadPem(certPath, out.certPem, why) || !ReadPem(keyPath, out.keyPem, why)) return false;
  if (!PinOf(out.certPem, out.pinSha256)) {
    why = certPath + ": not a PEM certificate";
    return false;
  }
  return true;
}

}  // namespace qzsettd
