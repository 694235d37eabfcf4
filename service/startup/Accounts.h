// Administrator accounts of the service: a text file in the data folder,
// one line per account, "name:uid:pbkdf2-sha256:iterations:salt-hex:hash-hex".
// Passwords are never stored, only salted PBKDF2 hashes. The file is read at
// every logon, so accounts added while the service runs count at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qzsettd {

constexpr const char *kAccountsFileName = "accounts";
constexpr uint32_t kDefaultPbkdf2Iterations = 600000;

class Accounts {
 public:
  explicit Accounts(std::string path) : m_path(std::move(path)) {}

  // Adds the account or changes its password (keeping its user id). Names
  // are 1 to 128 bytes without ':' or control characters.
  bool AddOrReplace(const std::string &name, const std::string &password,
                    uint32_t iterations = kDefaultPbkdf2Iterations,
                    std::string *error = nullptr) const;

  // True and the account's user id when the name (ASCII case-insensitive)
  // and password match. Takes as long for an unknown name as for a known one.
  bool Verify(const std::string &name, const std::string &password, uint32_t &userId) const;

  // The account of that name (ASCII case-insensitive): its name as stored
  // and its user id. False when there is none.
  bool Find(const std::string &name, std::string &stored, uint32_t &userId) const;

  // The names of the usable accounts in the file.
  std::vector<std::string> Names() const;

  // Usable accounts in the file; 0 without a file. `problem` names the
  // file and the system's error when it exists but cannot be read.
  size_t Count(std::string &problem) const;

  const std::string &Path() const { return m_path; }

 private:
  std::string m_path;
};

bool IsValidAccountName(const std::string &name);

}  // namespace qzsettd
