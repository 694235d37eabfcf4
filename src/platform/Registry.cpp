/*
 * Reads HKEY_LOCAL_MACHINE keys from the .reg file named by a non-empty QZ_REGISTRY_FILE, and
 * otherwise through OpenFromSystem. OpenFromFile reads and parses the whole file on every open,
 * then copies the values of the matching key into a new RegistryKey. The query methods search that
 * snapshot in order, matching names case-insensitively. Read and parse problems go to WarnOnce and
 * give no key.
 */
#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/EventLog.h"
#include "platform/Files.h"
#include "platform/RegFile.h"

namespace qz::reg {

// One warning per distinct problem, not one per key opened.
static void WarnOnce(const std::string &path, const std::string &error) {
  // Shared by all threads under the mutex. Only the previous warning is remembered, so problems A,
  // B, A report three times.
  static std::mutex lock;
  static std::string lastWarning;
  std::string warning = "registry file " + path + " ignored: " + error;
  std::lock_guard<std::mutex> guard(lock);
  if (warning == lastWarning) return;
  lastWarning = warning;
  ReportEvent("qzsett", EventType::Warning, 0, warning);
}

// A friend of RegistryKey, so it can fill the private m_values.
struct RegistryFileAccess {
  static void Fill(RegistryKey &key, const std::vector<RegFileValue> &values) {
    for (const RegFileValue &v : values) key.m_values.push_back({v.name, {v.type, v.data}});
  }
};

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const std::string &path) {
  const char *env = std::getenv("QZ_REGISTRY_FILE");
  if (env && *env) return OpenFromFile(env, path);
  return OpenFromSystem(path);
}

std::optional<RegistryKey> RegistryKey::OpenFromFile(const std::string &file,
                                                     const std::string &path) {
  std::string bytes;
  // The whole file is read and parsed again on each open, so edits show up at the next open.
  const int read = ReadWholeFile(file, kMaxRegFileSize, bytes);
  if (read != 0) {
    // A missing file means no keys, and is no news.
    if (read != ENOENT)
      WarnOnce(file, read == EFBIG ? "not a regular file of at most 16 MiB"
                                   : "cannot read: errno " + std::to_string(read));
    return std::nullopt;
  }
  RegFileContents contents = ParseRegFile(bytes);
  if (!contents.ok) {
    WarnOnce(file, contents.error);
    return std::nullopt;
  }

  // Outer backslashes are dropped: "\SOFTWARE\Qz\" looks up "SOFTWARE\Qz".
  std::string_view wanted = path;
  while (!wanted.empty() && wanted.front() == '\\') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == '\\') wanted.remove_suffix(1);
  bool exists = false;
  RegistryKey key;
  for (const RegFileKey &k : contents.keys) {
    if (!RegNameEquals(k.root, "HKEY_LOCAL_MACHINE")) continue;
    // The parser merged keys by upper-cased root and path, so at most one key matches exactly.
    if (RegNameEquals(k.path, wanted)) {
      exists = true;
      RegistryFileAccess::Fill(key, k.values);
    } else if (k.path.size() > wanted.size() &&
               RegNameEquals(std::string_view(k.path).substr(0, wanted.size()), wanted) &&
               (wanted.empty() || k.path[wanted.size()] == '\\')) {
      exists = true;  // a parent of a listed key exists, as after an import
    }
  }
  if (!exists) return std::nullopt;
  return key;
}

bool RegistryKey::QueryValue(const std::string &name, ValueType &type,
                             std::vector<uint8_t> &data) const {
  for (const auto &entry : m_values) {
    // The parser keeps one value per upper-cased name, so the first match is the only one.
    if (RegNameEquals(entry.first, name)) {
      type = entry.second.type;
      data = entry.second.data;
      return true;
    }
  }
  return false;
}

bool RegistryKey::GetDWord(const std::string &name, uint32_t &out) const {
  ValueType type;
  std::vector<uint8_t> data;
  // Exactly four bytes, assembled low byte first.
  if (!QueryValue(name, type, data) || type != REG_DWORD || data.size() != 4) return false;
  out = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
        (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  return true;
}

bool RegistryKey::GetString(const std::string &name, std::u16string &out) const {
  ValueType type;
  std::vector<uint8_t> data;
  if (!QueryValue(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  out.clear();
  // Units are read low byte first and stop at the first NUL; an odd last byte is ignored, and
  // empty data gives an empty string and true.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == u'\0') break;
    out.push_back(c);
  }
  return true;
}

}  // namespace qz::reg
