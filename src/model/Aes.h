// The AES password encoding: the UTF-16 password, its terminating zero and
// zero fill up to whole 16-byte blocks, encrypted with AES-128 in ECB mode and
// stored as a binary value beside a value that gives the buffer's size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/PropertySet.h"
#include "model/Exchange.h"

namespace qz::model {

using AesKey = std::array<uint8_t, 16>;

// AES-128 over independent 16-byte blocks. Each operation returns false on
// failure and leaves the reason in LastError ("Empty key", "Object not
// Initialized", "Data not multiple of Block Size").
class CAES {
 public:
  static constexpr size_t kBlockSize = 16;

  CAES();
  virtual ~CAES();
  CAES(const CAES &) = delete;
  CAES &operator=(const CAES &) = delete;

  // chain is kept but unused: blocks never chain here. Either may be null.
  bool MakeKey(const uint8_t *key, const uint8_t *chain);
  bool EncryptBlocks(const uint8_t *in, uint8_t *out, size_t length);
  bool DecryptBlocks(const uint8_t *in, uint8_t *out, size_t length);

  const std::string &LastError() const { return m_lastError; }

 private:
  bool Run(bool encrypt, const uint8_t *in, uint8_t *out, size_t length);

  bool m_initialized = false;
  AesKey m_key{};
  std::array<uint8_t, kBlockSize> m_chain{};
  std::string m_lastError;
};

// Bytes needed for a password of this many UTF-16 units: 16 * ceil((n + 1) * 2 / 16).
uint32_t AesBufferSize(size_t units);

// With no output, or a size below the needed one, stores the needed size in
// size and returns true without encrypting. Otherwise encrypts size bytes.
bool EncryptTextAes(const std::u16string &text, uint32_t &size, uint8_t *out, const AesKey &key);
// Text up to the first zero code unit, or the whole buffer when there is none.
bool DecryptTextAes(const uint8_t *bytes, uint32_t length, std::u16string &text, const AesKey &key);

// Writes nothing for an empty password.
void WriteAesPassword(PropertySets::CPropertySetPtr &set, ExchangeMode mode,
                      const std::u16string &password, const char *valueKey, const char *sizeKey);
// Keeps the password (or leaves it empty with clearFirst) unless valueKey holds
// binary data whose length equals the size under sizeKey.
void ReadAesPassword(const PropertySets::CPropertySetPtr &set, std::u16string &password,
                     const char *valueKey, const char *sizeKey, bool clearFirst);

}  // namespace qz::model
