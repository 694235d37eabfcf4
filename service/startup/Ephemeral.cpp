/*
 * Builds the throwaway data folder: a password drawn by rejection sampling from OpenSSL's
 * generator, a mkdtemp folder under TMPDIR or /tmp, and the account added through
 * AddAdministratorAccount. Create and Remove share the members. Any failure inside Create calls
 * Remove, so no folder is left behind by a failed start.
 */
#include "startup/Ephemeral.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "startup/AccountSetup.h"
#include "startup/DataPath.h"

namespace qzsettd {
namespace {

// Letters and digits only, so the password survives a shell, a URL or a
// registry value without quoting; 24 of them carry about 143 bits.
constexpr size_t kPasswordLength = 24;

bool RandomPassword(std::string &out) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kLetters = sizeof kAlphabet - 1;
  out.clear();
  while (out.size() < kPasswordLength) {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
    // 256 / 62 * 62 is 248, so bytes 248 to 255 are dropped and each character comes from exactly
    // 4 byte values. The outer loop draws 32 more bytes until 24 characters are kept.
    for (unsigned char b : bytes) {
      // Bytes past the last whole multiple of the alphabet would favour its start.
      if (b < 256 / kLetters * kLetters && out.size() < kPasswordLength)
        out += kAlphabet[b % kLetters];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
  }
  return true;
}

// A relative or empty TMPDIR is ignored.
std::string TempBase() {
  const char *tmp = std::getenv("TMPDIR");
  return tmp && *tmp == '/' ? tmp : "/tmp";
}

}  // namespace

std::string TrustPinRegistryText(const std::string &pin) {
  return "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Qz\\PowerShell]\r\n"
         "\"TlsPinSHA256\"=\"" +
         pin + "\"\r\n";
}

bool EphemeralFolder::Create(const std::string &user, uint32_t iterations, bool inMemory,
                             std::string &error) {
  // Remove runs first, so a second Create drops the earlier folder and password.
  Remove();
  std::string pattern = TempBase() + "/qzsettd-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error = "cannot create a folder in " + TempBase() + ": " + strerror(errno);
    return false;
  }
  // m_path is set before anything else can fail, so the Remove calls below delete the new folder.
  m_path = pattern;
  m_user = user;
  if (!RandomPassword(m_password)) {
    error = "no random bytes for a password";
    Remove();
    return false;
  }
  m_storeFile = inMemory ? std::string() : m_path + "/settings.db";
  std::string note;
  if (!AddAdministratorAccount({m_path, m_storeFile, user, iterations}, m_password, error, note)) {
    Remove();
    return false;
  }
  return true;
}

bool EphemeralFolder::WriteRegistry(const std::string &pin, std::string &error) {
  return WriteFileReplacing(RegistryFile(), TrustPinRegistryText(pin), error);
}

void EphemeralFolder::Remove() {
  OPENSSL_cleanse(m_password.data(), m_password.size());
  m_password.clear();
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
  m_path.clear();
  m_storeFile.clear();
}

}  // namespace qzsettd
