/*
 * Encrypts and decrypts password bytes with two-key triple DES through OpenSSL, reversing the bit
 * order of every key, input and output byte. Passwords are stored and loaded as binary values of
 * UTF-16 text. The writer encodes the text little-endian with a terminating zero, pads it to whole
 * 8-byte blocks and marks the set with PassUnicode. The reader accepts clear text as it stands, or
 * decrypts a binary value and decodes it as UTF-16, or as UTF-8 when the marker is absent.
 */
#include "model/PasswordCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

#include "model/CipherMemory.h"
#include "model/Secrets.h"
#include "platform/TextConv.h"

namespace qz::model {

using PropertySets::CPropertySetPtr;

namespace {

constexpr size_t kBlock = 8;

uint8_t ReverseBits(uint8_t b) {
  // Swaps nibbles, then bit pairs, then single bits; for example, 0x01 becomes 0x80 and 0x12
  // becomes 0x48.
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

void ReverseEach(uint8_t *bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) bytes[i] = ReverseBits(bytes[i]);
}

std::string ValueName(const std::u16string &suffix) {
  return suffix.empty() ? std::string("Password") : "Password_" + qz::Utf16ToUtf8(suffix);
}

}  // namespace

bool PasswordCipher(const std::array<uint8_t, 16> &key, uint8_t *data, size_t length,
                    bool encrypt) {
  // The INT32_MAX bound keeps the later cast to int for OpenSSL exact.
  if (data == nullptr || length == 0 || length % kBlock != 0 || length > INT32_MAX) return false;
  SecureBytes reversedKey(key.size());
  std::memcpy(reversedKey.data(), key.data(), key.size());
  // EVP_des_ede_ecb takes 16 bytes as K1 then K2, matching the array's layout.
  ReverseEach(reversedKey.data(), reversedKey.size());

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, reversedKey.data(), nullptr,
                                encrypt ? 1 : 0) != 1)
    return false;
  // No padding: the input is already whole blocks, and a padded final block would change the
  // length.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

  // The data is reversed in place before and after the cipher, and the second reversal runs even
  // when the update fails.
  ReverseEach(data, length);
  int produced = 0;
  const bool ok =
      EVP_CipherUpdate(ctx.get(), data, &produced, data, static_cast<int>(length)) == 1 &&
      static_cast<size_t>(produced) == length;
  ReverseEach(data, length);
  return ok;
}

bool PasswordCipher(uint8_t *data, size_t length, bool encrypt) {
  return PasswordCipher(CurrentSecrets().passwordKey, data, length, encrypt);
}

void WritePassword(CPropertySetPtr &set, const std::u16string &password,
                   const std::u16string &suffix) {
  // The text and its terminating zero, zero-filled to whole blocks.
  const size_t textBytes = (password.size() + 1) * sizeof(char16_t);
  // Example: "ab" is 2 units plus a zero, or 6 bytes, rounded up to 8.
  SecureBytes buffer((textBytes + kBlock - 1) / kBlock * kBlock);
  for (size_t i = 0; i < password.size(); ++i) {
    buffer.data()[2 * i] = static_cast<uint8_t>(password[i] & 0xFF);
    buffer.data()[2 * i + 1] = static_cast<uint8_t>(password[i] >> 8);
  }
  // On failure nothing is written, so the set keeps any older value.
  if (!PasswordCipher(buffer.data(), buffer.size(), true)) return;
  PropertySets::EnsureSet(set);
  set->SetBinary(ValueName(suffix).c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
  set->SetUInt32("PassUnicode", 1);
}

void ReadPassword(const CPropertySetPtr &set, std::u16string &password,
                  const std::u16string &suffix) {
  password.clear();
  if (!set) return;
  uint32_t unicode = 0;
  // Any other type for PassUnicode leaves it at 0, which selects the narrow decoding.
  if (set->GetType("PassUnicode") == PropertySets::PS_TYPE_UINT32)
    set->GetUInt32("PassUnicode", unicode);

  const std::string name = ValueName(suffix);
  switch (set->GetType(name.c_str())) {
    case PropertySets::PS_TYPE_STRING:
    case PropertySets::PS_TYPE_WSTRING:
    case PropertySets::PS_TYPE_WSTRING_PRESERVE:
      PropertySets::GetText(set, name.c_str(), password);
      return;
    case PropertySets::PS_TYPE_BINARY:
      break;
    default:
      return;
  }
  const uint8_t *bytes = nullptr;
  uint32_t length = 0;
  if (!set->GetBinary(name.c_str(), bytes, length) || bytes == nullptr) return;
  SecureBytes buffer(length);
  if (length != 0) std::memcpy(buffer.data(), bytes, length);  // an empty binary has no buffer
  // An empty binary or one that is not whole blocks makes PasswordCipher fail, leaving password
  // empty.
  if (!PasswordCipher(buffer.data(), buffer.size(), false)) return;

  if (unicode != 0) {
    // The last code unit is forced to zero, so the text always ends inside the buffer.
    const size_t units = buffer.size() / 2;
    for (size_t i = 0; i + 1 < units; ++i) {
      const char16_t c =
          static_cast<char16_t>(buffer.data()[2 * i] | buffer.data()[2 * i + 1] << 8);
      if (c == 0) break;
      password.push_back(c);
    }
  } else {
    // Forcing the last byte to zero keeps strlen inside the buffer.
    buffer.data()[buffer.size() - 1] = 0;
    const char *text = reinterpret_cast<const char *>(buffer.data());
    password = qz::Utf8ToUtf16(std::string_view(text, std::strlen(text)));
  }
}

}  // namespace qz::model
