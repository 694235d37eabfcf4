// The triple-DES password encoding: "Password" (or "Password_<suffix>") holds
// the UTF-16 password encrypted in 8-byte blocks, "PassUnicode" = 1 beside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/PropertySet.h"

namespace qz::model {

// Two-key triple DES (E K1, D K2, E K1) in ECB mode, with every byte of key,
// input and output bit-reversed around standard DES. key is K1 followed by K2.
// length must be a non-zero multiple of 8; false otherwise or when the
// cipher library fails (data is then unspecified).
bool PasswordCipher(const std::array<uint8_t, 16> &key, uint8_t *data, size_t length, bool encrypt);

// With the process's configured key.
bool PasswordCipher(uint8_t *data, size_t length, bool encrypt);

// Value name: "Password", or "Password_" + suffix when the suffix is not empty.
void WritePassword(PropertySets::CPropertySetPtr &set, const std::u16string &password,
                   const std::u16string &suffix = {});
// Clear text (narrow or wide) is taken as it stands; binary is decrypted.
// Anything else, or a binary value that is empty or not whole blocks, gives "".
void ReadPassword(const PropertySets::CPropertySetPtr &set, std::u16string &password,
                  const std::u16string &suffix = {});

}  // namespace qz::model
