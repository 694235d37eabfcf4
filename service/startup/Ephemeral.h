// The throwaway service of `qzsettd --ephemeral`: a private temporary data
// folder with one account under a generated password (set up as add-account
// does, administrator object included), the store file unless the store
// lives in memory, and a registry file through which clients on this machine
// trust the service's certificate. The folder goes, with everything in it,
// when the object does.
#pragma once

#include <cstdint>
#include <string>

namespace qzsettd {

constexpr const char *kEphemeralRegistryName = "registry.reg";

class EphemeralFolder {
 public:
  EphemeralFolder() = default;
  ~EphemeralFolder() { Remove(); }
  EphemeralFolder(const EphemeralFolder &) = delete;
  EphemeralFolder &operator=(const EphemeralFolder &) = delete;

  // Makes $TMPDIR/qzsettd-XXXXXX (mode 0700; /tmp without TMPDIR) and adds
  // the account with a new random password.
  bool Create(const std::string &user, uint32_t iterations, bool inMemory, std::string &error);
  // Writes the registry file trusting the certificate of that SHA-256 pin.
  bool WriteRegistry(const std::string &pin, std::string &error);
  void Remove();

  const std::string &Path() const { return m_path; }
  const std::string &User() const { return m_user; }
  const std::string &Password() const { return m_password; }
  std::string RegistryFile() const { return m_path + "/" + kEphemeralRegistryName; }
  // The store file; empty when the store lives in memory.
  const std::string &StoreFile() const { return m_storeFile; }

 private:
  std::string m_path;
  std::string m_storeFile;
  std::string m_user;
  std::string m_password;
};

// A registry file in the library's format with "TlsPinSHA256" under the key
// that Sett_Init reads.
std::string TrustPinRegistryText(const std::string &pin);

}  // namespace qzsettd
