/*
 * Keeps administrator accounts as colon-separated lines in one text file and checks passwords
 * against them. Every public method re-reads and re-parses the whole file, so each call sees the
 * file as it is at that moment. AddOrReplace changes or appends one entry with a fresh salt and a
 * PBKDF2-SHA256 hash, then writes the whole list back through a temporary file and a rename.
 * Verify derives a hash even for unknown names and compares with CRYPTO_memcmp.
 */
#include "startup/Accounts.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/Decimal.h"
#include "common/ServiceLog.h"

namespace qzsettd {
namespace {

constexpr const char *kScheme = "pbkdf2-sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr uint32_t kMaxIterations = 10000000;

struct AccountLine {
  std::string name;
  uint32_t uid = 0;
  uint32_t iterations = 0;
  std::string salt;  // raw bytes
  std::string hash;  // raw bytes
};

std::string ToHex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Each byte becomes two lower-case digits, high nibble first: 0xA7 gives 167 >> 4 = 10 ('a') and
  // 167 & 15 = 7 ('7').
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool FromHex(const std::string &hex, std::string &out) {
  // An odd length fails before `out` is cleared, and a bad digit fails with `out` partly filled.
  // Both letter cases are accepted, so "4A" decodes to (4 << 4) | 10 = 74.
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = hex[k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        return false;
    }
    out += static_cast<char>(v);
  }
  return true;
}

bool ParseLine(const std::string &line, AccountLine &out) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ':')) fields.push_back(field);
  if (fields.size() != 6 || fields[2] != kScheme) return false;
  out.name = fields[0];
  // Iterations must be 1 to kMaxIterations and the hash exactly kHashBytes, but the salt's length
  // is not checked. A trailing carriage return lands in the hash field and makes it fail to
  // decode.
  return IsValidAccountName(out.name) && ParseDecimal(fields[1], out.uid) &&
         ParseDecimal(fields[3], out.iterations) && out.iterations > 0 &&
         out.iterations <= kMaxIterations && FromHex(fields[4], out.salt) &&
         FromHex(fields[5], out.hash) && out.hash.size() == kHashBytes;
}

bool Derive(const std::string &password, const std::string &salt, uint32_t iterations,
            std::string &out) {
  unsigned char key[kHashBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()),
                        int(iterations), EVP_sha256(), sizeof key, key) != 1)
    return false;
  out.assign(reinterpret_cast<char *>(key), sizeof key);
  OPENSSL_cleanse(key, sizeof key);
  return true;
}

// Malformed lines are skipped with a warning; a missing file is no accounts.
std::vector<AccountLine> ReadAccounts(const std::string &path, std::string *problem = nullptr) {
  std::vector<AccountLine> accounts;
  std::ifstream in(path);
  // A missing file is not reported: the failed stream then yields no lines, and the result is
  // empty.
  if (!in && errno != ENOENT) {
    const std::string why = "cannot read the accounts file " + path + ": " + strerror(errno);
    if (problem)
      *problem = why;
    else
      ServiceLog(kSvcError, "%s", why.c_str());
    return accounts;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    AccountLine account;
    if (ParseLine(line, account))
      accounts.push_back(std::move(account));
    else
      ServiceLog(kSvcWarning, "Ignoring malformed line %d of %s", number, path.c_str());
  }
  return accounts;
}

}  // namespace

bool IsValidAccountName(const std::string &name) {
  if (name.empty() || name.size() > 128) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  return true;
}

bool Accounts::AddOrReplace(const std::string &name, const std::string &password,
                            uint32_t iterations, std::string *error) const {
  auto fail = [error](const char *why) {
    if (error) *error = why;
    return false;
  };
  // Names the file and the system's error of the moment.
  auto failFile = [error](const std::string &what) {
    if (error) *error = what + ": " + strerror(errno);
    return false;
  };
  if (!IsValidAccountName(name)) return fail("invalid account name");
  if (password.empty()) return fail("empty password");
  if (iterations == 0 || iterations > kMaxIterations) return fail("invalid iteration count");

  std::vector<AccountLine> accounts = ReadAccounts(m_path);
  AccountLine entry;
  entry.name = name;
  entry.iterations = iterations;
  uint32_t maxUid = 0;
  AccountLine *existing = nullptr;
  // With no break, the last line whose name matches case-insensitively is the one replaced, and
  // maxUid covers every parsed line.
  for (auto &a : accounts) {
    if (a.uid > maxUid) maxUid = a.uid;
    if (strcasecmp(a.name.c_str(), name.c_str()) == 0) existing = &a;
  }
  // A replaced account keeps its uid, and a new one gets one past the largest. For example, uids 1
  // and 4 give 5, and an empty file gives 1.
  entry.uid = existing ? existing->uid : maxUid + 1;
  unsigned char salt[kSaltBytes];
  // A fresh salt is drawn even when replacing, so setting the same password again stores a
  // different hash.
  if (RAND_bytes(salt, sizeof salt) != 1) return fail("no random bytes");
  entry.salt.assign(reinterpret_cast<char *>(salt), sizeof salt);
  if (!Derive(password, entry.salt, iterations, entry.hash)) return fail("PBKDF2 failed");
  if (existing)
    *existing = entry;
  else
    accounts.push_back(entry);

  // Written whole to a private temporary file, then renamed over the old one.
  std::string text = "# qzsettd accounts: name:uid:scheme:iterations:salt:hash\n";
  // Only lines that parsed are written back, so malformed and comment lines of the old file are
  // dropped. The new header line is itself skipped on reading as a comment.
  for (const auto &a : accounts)
    text += a.name + ":" + std::to_string(a.uid) + ":" + kScheme + ":" +
            std::to_string(a.iterations) + ":" + ToHex(a.salt) + ":" + ToHex(a.hash) + "\n";
  const std::string temp = m_path + ".tmp";
  // A leftover temporary file is removed first because O_EXCL below refuses an existing file; mode
  // 0600 makes the new file owner-only.
  unlink(temp.c_str());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return failFile("cannot create " + temp);
  // One write must cover the whole text, and fsync runs before the rename, so the file that
  // replaces the old one holds the full content.
  const bool written =
      write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
  const int writeError = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    errno = writeError;
    return failFile("cannot write " + temp);
  }
  // rename replaces the old file in one step on the same file system, so readers see either the
  // old list or the new one.
  if (rename(temp.c_str(), m_path.c_str()) != 0) {
    const int renameError = errno;
    unlink(temp.c_str());
    errno = renameError;
    return failFile("cannot rename " + temp + " to " + m_path);
  }
  return true;
}

bool Accounts::Find(const std::string &name, std::string &stored, uint32_t &userId) const {
  for (const AccountLine &account : ReadAccounts(m_path)) {
    // The first matching line wins here, whereas Verify and AddOrReplace take the last.
    if (strcasecmp(account.name.c_str(), name.c_str()) != 0) continue;
    stored = account.name;
    userId = account.uid;
    return true;
  }
  return false;
}

std::vector<std::string> Accounts::Names() const {
  std::vector<std::string> names;
  for (const AccountLine &account : ReadAccounts(m_path)) names.push_back(account.name);
  return names;
}

size_t Accounts::Count(std::string &problem) const {
  problem.clear();
  return ReadAccounts(m_path, &problem).size();
}

bool Accounts::Verify(const std::string &name, const std::string &password,
                      uint32_t &userId) const {
  const std::vector<AccountLine> accounts = ReadAccounts(m_path);
  const AccountLine *match = nullptr;
  for (const auto &a : accounts)
    if (strcasecmp(a.name.c_str(), name.c_str()) == 0) match = &a;
  // An unknown name still pays for a derivation like the others', so timing
  // does not tell which names exist.
  static const std::string kDummySalt(kSaltBytes, '\0');
  // Unknown names cost as many iterations as the first account in the file, or the default when
  // the file holds none.
  const uint32_t dummyIterations =
      accounts.empty() ? kDefaultPbkdf2Iterations : accounts[0].iterations;
  std::string derived;
  const bool derivedOk = Derive(password, match ? match->salt : kDummySalt,
                                match ? match->iterations : dummyIterations, derived);
  if (!match || !derivedOk) return false;
  if (CRYPTO_memcmp(derived.data(), match->hash.data(), kHashBytes) != 0) return false;
  userId = match->uid;
  return true;
}

}  // namespace qzsettd
