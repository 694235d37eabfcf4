#include "net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <memory>

#include "net/TlsLibrary.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz {

static std::string NormaliseHex(const std::string &text) {
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  }
  return hex;
}

TlsClientOptions ReadTlsClientOptions(const std::string &appName) {
  TlsClientOptions options;
  auto key = reg::RegistryKey::OpenLocalMachine("SOFTWARE\\Qz\\" + appName);
  if (!key) return options;
  std::u16string text;
  if (key->GetString("TlsCAFile", text)) options.caFile = Utf16ToUtf8(text);
  if (key->GetString("TlsPinSHA256", text)) options.pinSha256 = NormaliseHex(Utf16ToUtf8(text));
  uint32_t verify = 1;
  if (key->GetDWord("TlsVerify", verify)) options.verify = verify != 0;
  return options;
}

std::string CertificateSha256Hex(X509 *certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < size; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

static void SetCommonOptions(SSL_CTX *ctx) {
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Reader and writers take turns on one connection: a write may be retried
  // from a fresh position and must never wait for the peer's data.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
}

SSL_CTX *CreateClientContext(const TlsClientOptions &options, NetFailure *why) {
  InitTlsLibrary();
  SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    LogTrace("SSL Out of memory on Initialize Client\n");
    SetNetFailure(why, NetFailureKind::kTlsHandshake, "no TLS context (" + TlsErrorText() + ")");
    return nullptr;
  }
  SetCommonOptions(ctx);
  if (options.verify) {
    const bool loaded = options.caFile.empty()
                            ? SSL_CTX_set_default_verify_paths(ctx) == 1
                            : SSL_CTX_load_verify_locations(ctx, options.caFile.c_str(), nullptr) == 1;
    if (!loaded && !options.caFile.empty()) {
      const std::string error = TlsErrorText();
      LogMessage(kLogError, kLogModuleLogger, 0, "Failed to load TLS trust file %s: %s\n",
                 options.caFile.c_str(), error.c_str());
      SetNetFailure(why, NetFailureKind::kTlsTrustFile,
                    "the trust file " + options.caFile + " (\"TlsCAFile\") cannot be read: " + error);
      SSL_CTX_free(ctx);
      return nullptr;
    }
  }
  return ctx;
}

TlsServerContext::TlsServerContext() {
  InitTlsLibrary();
  m_context = SSL_CTX_new(TLS_server_method());
  if (m_context) SetCommonOptions(m_context);
}

TlsServerContext::~TlsServerContext() { SSL_CTX_free(m_context); }

bool TlsServerContext::UsePem(const std::string &certChainPem, const std::string &keyPem) {
  if (!m_context) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> certs(
      BIO_new_mem_buf(certChainPem.data(), int(certChainPem.size())), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key(BIO_new_mem_buf(keyPem.data(), int(keyPem.size())),
                                                BIO_free);
  if (!certs || !key) return false;
  X509 *leaf = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr);
  if (!leaf) return false;
  bool ok = SSL_CTX_use_certificate(m_context, leaf) == 1;
  X509_free(leaf);
  SSL_CTX_clear_chain_certs(m_context);
  while (ok) {
    X509 *issuer = PEM_read_bio_X509(certs.get(), nullptr, nullptr, nullptr);
    if (!issuer) break;
    ok = SSL_CTX_add0_chain_cert(m_context, issuer) == 1;
    if (!ok) X509_free(issuer);
  }
  EVP_PKEY *pkey = ok ? PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr) : nullptr;
  ok = pkey && SSL_CTX_use_PrivateKey(m_context, pkey) == 1 && SSL_CTX_check_private_key(m_context) == 1;
  EVP_PKEY_free(pkey);
  ERR_clear_error();
  return ok;
}

}  // namespace qz
