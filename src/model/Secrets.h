// Key material of the two password encodings and the default local
// administrator password of client devices. Each is a registry value under
// HKEY_LOCAL_MACHINE "SOFTWARE\\Qz\\Settings" that falls back to the built-in
// value when absent or unusable:
//   "PasswordKey"        REG_BINARY, 1 to 16 bytes (triple-DES key text)
//   "AesPasswordKey"     REG_BINARY, exactly 16 bytes
//   "DefaultLclAdminPW"  REG_SZ
//   "ReportingPassword"  REG_SZ, not empty (reporting database account)
// None of these values is ever logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qz::model {

constexpr const char *kSecretsRegistryKey = "SOFTWARE\\Qz\\Settings";

struct Secrets {
  // Zero-filled to 16 bytes: K1 is bytes 0..7, K2 bytes 8..15.
  std::array<uint8_t, 16> passwordKey{};
  std::array<uint8_t, 16> aesKey{};
  std::u16string defaultLocalAdminPassword;
  std::string reportingPassword;  // narrow: it travels as PS_TYPE_STRING
};

// The built-in values, without looking at the registry.
Secrets BuiltInSecrets();
// Reads the registry now.
Secrets LoadSecrets();
// Loaded once per process, on first use.
const Secrets &CurrentSecrets();

}  // namespace qz::model
