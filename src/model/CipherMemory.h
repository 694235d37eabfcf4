// Memory the two password encodings share: a cipher context that frees
// itself, and bytes wiped before they go back (key copies, plain text).
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz::model {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

class SecureBytes {
 public:
  explicit SecureBytes(size_t size) : m_bytes(size, 0) {}
  ~SecureBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
  SecureBytes(const SecureBytes &) = delete;
  SecureBytes &operator=(const SecureBytes &) = delete;
  uint8_t *data() { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace qz::model
