/*
 * Implements the AES password encoding. CAES runs OpenSSL AES-128 in ECB mode over whole blocks.
 * EncryptTextAes and DecryptTextAes turn UTF-16 text into little-endian, zero-filled block buffers
 * and back. WriteAesPassword and ReadAesPassword store that buffer as a binary value, with its
 * byte count under a second key, always using CurrentSecrets().aesKey. Callers size the output
 * with a first EncryptTextAes call that passes no buffer, then encrypt with a second call.
 */
#include "model/Aes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "model/CipherMemory.h"
#include "model/Secrets.h"

namespace qz::model {

using PropertySets::CPropertySetPtr;

CAES::CAES() = default;

// Wipes the key copy so it does not linger in freed memory.
CAES::~CAES() { OPENSSL_cleanse(m_key.data(), m_key.size()); }

bool CAES::MakeKey(const uint8_t *key, const uint8_t *chain) {
  try {
    if (key == nullptr) throw std::invalid_argument("Empty key");
    // Copies exactly 16 bytes, so key must point to at least that many. A null chain leaves the
    // previous chain bytes in place.
    std::memcpy(m_key.data(), key, m_key.size());
    if (chain != nullptr) std::memcpy(m_chain.data(), chain, m_chain.size());
    m_initialized = true;
    return true;
  } catch (const std::exception &e) {
    m_lastError = e.what();
    return false;
  }
}

bool CAES::EncryptBlocks(const uint8_t *in, uint8_t *out, size_t length) {
  return Run(true, in, out, length);
}

bool CAES::DecryptBlocks(const uint8_t *in, uint8_t *out, size_t length) {
  return Run(false, in, out, length);
}

bool CAES::Run(bool encrypt, const uint8_t *in, uint8_t *out, size_t length) {
  try {
    if (!m_initialized) throw std::logic_error("Object not Initialized");
    if (length == 0 || length % kBlockSize != 0 || length > INT32_MAX || !in || !out)
      throw std::invalid_argument("Data not multiple of Block Size");
    // Each call builds and frees its own context. With padding off, output length equals input
    // length, and the produced check turns any held-back bytes into a failure rather than a short
    // result.
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int produced = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, m_key.data(), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out, &produced, in, static_cast<int>(length)) != 1 ||
        static_cast<size_t>(produced) != length)
      throw std::runtime_error("Cipher failure");
    return true;
  } catch (const std::exception &e) {
    m_lastError = e.what();
    return false;
  }
}

uint32_t AesBufferSize(size_t units) {
  // Adds one unit for the terminating zero, then rounds up to whole blocks: 5 units give 12 bytes
  // and so 16; 8 units give 18 bytes and so 32.
  const size_t bytes = (units + 1) * sizeof(char16_t);
  return static_cast<uint32_t>((bytes + CAES::kBlockSize - 1) / CAES::kBlockSize *
                               CAES::kBlockSize);
}

bool EncryptTextAes(const std::u16string &text, uint32_t &size, uint8_t *out, const AesKey &key) {
  const uint32_t needed = AesBufferSize(text.size());
  if (out == nullptr || size < needed) {
    size = needed;
    return true;
  }
  // The plain buffer covers all size bytes and is zero-filled. A larger caller buffer is encrypted
  // with extra zero fill, and the text always ends in at least one zero unit.
  SecureBytes plain(size);
  for (size_t i = 0; i < text.size(); ++i) {
    plain.data()[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    plain.data()[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  static const uint8_t kZeroChain[CAES::kBlockSize] = {};
  CAES aes;
  return aes.MakeKey(key.data(), kZeroChain) && aes.EncryptBlocks(plain.data(), out, size);
}

bool DecryptTextAes(const uint8_t *bytes, uint32_t length, std::u16string &text,
                    const AesKey &key) {
  if (length == 0 || bytes == nullptr) return false;
  static const uint8_t kZeroChain[CAES::kBlockSize] = {};
  CAES aes;
  SecureBytes plain(length);
  if (!aes.MakeKey(key.data(), kZeroChain) || !aes.DecryptBlocks(bytes, plain.data(), length))
    return false;
  text.clear();
  // Rebuilds each unit from a low byte then a high byte, the reverse of the encoding loop, and
  // stops at the first zero unit.
  for (size_t i = 0; 2 * i + 1 < plain.size(); ++i) {
    const char16_t c = static_cast<char16_t>(plain.data()[2 * i] | plain.data()[2 * i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return true;
}

void WriteAesPassword(CPropertySetPtr &set, ExchangeMode /*mode*/, const std::u16string &password,
                      const char *valueKey, const char *sizeKey) {
  if (password.empty()) return;
  uint32_t size = 0;
  // This first call only measures the needed size; the second call encrypts into a zeroed buffer
  // of that size.
  EncryptTextAes(password, size, nullptr, CurrentSecrets().aesKey);
  if (size == 0) return;
  std::vector<uint8_t> buffer(size, 0);
  if (!EncryptTextAes(password, size, buffer.data(), CurrentSecrets().aesKey)) return;
  PropertySets::EnsureSet(set);
  set->SetBinary(valueKey, buffer.data(), size);
  set->SetUInt32(sizeKey, size);
}

void ReadAesPassword(const CPropertySetPtr &set, std::u16string &password, const char *valueKey,
                     const char *sizeKey, bool clearFirst) {
  uint32_t size = 0;
  if (set) {
    switch (set->GetType(sizeKey)) {
      case PropertySets::PS_TYPE_UINT32:
        set->GetUInt32(sizeKey, size);
        break;
      case PropertySets::PS_TYPE_INT32:
        break;  // a signed size is not a size
      default:
        GetUInt32FromText(set, sizeKey, size);
        break;
    }
  }
  if (clearFirst) password.clear();
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  // A mismatched length, including a size left at 0 by a signed size value, keeps the password as
  // it stands.
  if (!set || set->GetType(valueKey) != PropertySets::PS_TYPE_BINARY ||
      !set->GetBinary(valueKey, bytes, length) || length != size)
    return;
  std::vector<uint8_t> copy(bytes, bytes + length);
  // Cleared before decrypting, so a failed decryption leaves the password empty rather than stale.
  password.clear();
  DecryptTextAes(copy.data(), length, password, CurrentSecrets().aesKey);
}

}  // namespace qz::model
