#include "net/TlsContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "net/TlsLibrary.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "support/Log.h"

namespace qz {

static std::string NormaliseHex(const std::string &text) {
  std::string hex;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      hex.push_back(char(std::tolower(static_cast<unsigned char>(c))));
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

namespace {

// The system's trust store, read once, when a check first needs it.
X509_STORE *SystemStore() {
  static X509_STORE *store = [] {
    X509_STORE *s = X509_STORE_new();
    if (s && X509_STORE_set_default_paths(s) != 1)
      LogTrace("The system trust store cannot be read: %s\n", TlsErrorText().c_str());
    return s;
  }();
  return store;
}

// The registry file as the trust was read from it.
struct RegistryStamp {
  std::string path;
  bool exists = false;
  uintmax_t size = 0;
  std::filesystem::file_time_type modified{};

  bool operator==(const RegistryStamp &other) const {
    return path == other.path && exists == other.exists && size == other.size &&
           modified == other.modified;
  }
};

RegistryStamp StampOf(const std::string &path) {
  RegistryStamp stamp;
  stamp.path = path;
  std::error_code error;
  stamp.modified = std::filesystem::last_write_time(path, error);
  if (error) return stamp;
  stamp.size = std::filesystem::file_size(path, error);
  stamp.exists = !error;
  return stamp;
}

// Timestamps are coarse: a file changed within the last second may change
// again within the same timestamp and size, unseen. Such a file is read again.
bool Settled(const RegistryStamp &stamp) {
  return !stamp.exists ||
         std::filesystem::file_time_type::clock::now() - stamp.modified > std::chrono::seconds(1);
}

struct ReadTrust {
  RegistryStamp stamp;
  TlsClientOptions options;
};

ReadTrust ReadNow(const std::string &appName) {
  ReadTrust read;
  read.stamp =
      StampOf(reg::RegistryFilePath());  // before the read: a change during it is seen next time
  read.options = ReadTlsClientOptions(appName);
  return read;
}

// Contexts by trust settings, and the trust read per application. Owned by
// the process, like OpenSSL's own state: never destroyed, so no connect at
// exit finds it gone.
class ContextCache {
 public:
  static ContextCache &Instance() {
    static ContextCache *cache = new ContextCache;
    return *cache;
  }

  std::shared_ptr<const TlsClientContext> Find(const TlsClientOptions &options) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_contexts.find(options);
    return it == m_contexts.end() ? nullptr : it->second;
  }
  std::shared_ptr<const TlsClientContext> Keep(const TlsClientOptions &options,
                                               std::shared_ptr<const TlsClientContext> context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A handful of trust settings is the rule; a process that cycles through
    // many starts again rather than growing.
    if (m_contexts.size() >= kMaxContexts) m_contexts.clear();
    // Two first connects may race; the first one kept is everyone's.
    return m_contexts.emplace(options, std::move(context)).first->second;
  }
  // A start-up: the trust read now, and every context made again.
  void Load(const std::string &appName, ReadTrust read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trust[appName] = std::move(read);
    m_contexts.clear();
  }
  // The trust read before, while its file stands as it was then.
  bool Current(const std::string &appName, const RegistryStamp &now, TlsClientOptions &options) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_trust.find(appName);
    if (it == m_trust.end() || !(it->second.stamp == now) || !Settled(now)) return false;
    options = it->second.options;
    return true;
  }
  void Remember(const std::string &appName, ReadTrust read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_trust[appName] = std::move(read);
  }

 private:
  static constexpr size_t kMaxContexts = 16;
  std::mutex m_mutex;
  std::map<TlsClientOptions, std::shared_ptr<const TlsClientContext>>
      m_contexts;                            // guarded by m_mutex
  std::map<std::string, ReadTrust> m_trust;  // guarded by m_mutex
};

}  // namespace

void LoadClientTrust(const std::string &appName) {
  ContextCache::Instance().Load(appName, ReadNow(appName));
}

TlsClientOptions ClientTrust(const std::string &appName) {
  TlsClientOptions options;
  if (ContextCache::Instance().Current(appName, StampOf(reg::RegistryFilePath()), options))
    return options;
  ReadTrust read = ReadNow(appName);
  options = read.options;
  ContextCache::Instance().Remember(appName, std::move(read));
  return options;
}

TlsClientContext::~TlsClientContext() {
  SSL_CTX_free(m_context);
  X509_STORE_free(m_trustFile);
}

// Replaces OpenSSL's chain check for the context's connections: the pin
// first (a match needs no store at all), then the chain against the trust
// file or the system store, with the connection's own checks (name, purpose).
int TlsClientContext::VerifyPeer(X509_STORE_CTX *store, void *self) {
  const auto *context = static_cast<const TlsClientContext *>(self);
  X509 *leaf = X509_STORE_CTX_get0_cert(store);
  const std::string &pin = context->m_options.pinSha256;
  if (!pin.empty() && CertificateSha256Hex(leaf) == pin) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  X509_STORE *anchors = context->m_trustFile ? context->m_trustFile : SystemStore();
  X509_STORE_CTX *check = anchors ? X509_STORE_CTX_new() : nullptr;
  int verified = 0;
  if (check &&
      X509_STORE_CTX_init(check, anchors, leaf, X509_STORE_CTX_get0_untrusted(store)) == 1) {
    X509_VERIFY_PARAM_set1(X509_STORE_CTX_get0_param(check), X509_STORE_CTX_get0_param(store));
    verified = X509_verify_cert(check) == 1 ? 1 : 0;
    X509_STORE_CTX_set_error(store, verified ? X509_V_OK : X509_STORE_CTX_get_error(check));
    X509_STORE_CTX_set_error_depth(store, X509_STORE_CTX_get_error_depth(check));
  } else {
    X509_STORE_CTX_set_error(store, X509_V_ERR_OUT_OF_MEM);
  }
  X509_STORE_CTX_free(check);
  return verified;
}

std::shared_ptr<const TlsClientContext> ClientContext(const TlsClientOptions &options,
                                                      NetFailure *why) {
  if (auto cached = ContextCache::Instance().Find(options)) return cached;
  InitTlsLibrary();
  std::shared_ptr<TlsClientContext> made(new TlsClientContext(options));
  made->m_context = SSL_CTX_new(TLS_client_method());
  if (!made->m_context) {
    LogTrace("SSL Out of memory on Initialize Client\n");
    SetNetFailure(why, NetFailureKind::kTlsHandshake, "no TLS context (" + TlsErrorText() + ")");
    return nullptr;
  }
  SetCommonOptions(made->m_context);
  if (options.verify) {
    if (!options.caFile.empty()) {
      made->m_trustFile = X509_STORE_new();
      if (!made->m_trustFile ||
          X509_STORE_load_file(made->m_trustFile, options.caFile.c_str()) != 1) {
        const std::string error = TlsErrorText();
        LogMessage(kLogError, kLogModuleLogger, 0, "Failed to load TLS trust file %s: %s\n",
                   options.caFile.c_str(), error.c_str());
        SetNetFailure(
            why, NetFailureKind::kTlsTrustFile,
            "the trust file " + options.caFile + " (\"TlsCAFile\") cannot be read: " + error);
        return nullptr;
      }
    }
    SSL_CTX_set_verify(made->m_context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(made->m_context, &TlsClientContext::VerifyPeer, made.get());
  } else {
    SSL_CTX_set_verify(made->m_context, SSL_VERIFY_NONE, nullptr);
  }
  return ContextCache::Instance().Keep(options, std::move(made));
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
  ok = pkey && SSL_CTX_use_PrivateKey(m_context, pkey) == 1 &&
       SSL_CTX_check_private_key(m_context) == 1;
  EVP_PKEY_free(pkey);
  ERR_clear_error();
  return ok;
}

}  // namespace qz
