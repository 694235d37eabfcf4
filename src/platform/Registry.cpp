#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/EventLog.h"
#include "platform/RegFile.h"

namespace qz::reg {

constexpr const char *kDefaultRegistryFile = "/etc/qz/registry.reg";

// Reads the whole file; false with errno's reason when it cannot. A missing
// file is reported through `missing` so the caller can treat it as no keys.
static bool ReadWholeFile(const std::string &path, std::string &bytes, bool &missing, std::string &error) {
  missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    missing = errno == ENOENT;
    error = "cannot open: errno " + std::to_string(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxRegFileSize) {
    close(fd);
    error = "not a regular file of at most 16 MiB";
    return false;
  }
  bytes.clear();
  char buffer[8192];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "read failed: errno " + std::to_string(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxRegFileSize) {
      error = "file too large";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

// One warning per distinct problem, not one per key opened.
static void WarnOnce(const std::string &path, const std::string &error) {
  static std::mutex lock;
  static std::string lastWarning;
  std::string warning = "registry file " + path + " ignored: " + error;
  std::lock_guard<std::mutex> guard(lock);
  if (warning == lastWarning) return;
  lastWarning = warning;
  ReportEvent("qzsett", EventType::Warning, 0, warning);
}

std::string RegistryFilePath() {
  const char *env = std::getenv("QZ_REGISTRY_FILE");
  return (env && *env) ? env : kDefaultRegistryFile;
}

struct RegistryFileAccess {
  static void Fill(RegistryKey &key, const std::vector<RegFileValue> &values) {
    for (const RegFileValue &v : values) key.m_values.push_back({v.name, {v.type, v.data}});
  }
};

std::optional<RegistryKey> RegistryKey::OpenLocalMachine(const std::string &path) {
  std::string file = RegistryFilePath();
  std::string bytes;
  std::string error;
  bool missing = false;
  if (!ReadWholeFile(file, bytes, missing, error)) {
    if (!missing) WarnOnce(file, error);
    return std::nullopt;
  }
  RegFileContents contents = ParseRegFile(bytes);
  if (!contents.ok) {
    WarnOnce(file, contents.error);
    return std::nullopt;
  }

  std::string_view wanted = path;
  while (!wanted.empty() && wanted.front() == '\\') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == '\\') wanted.remove_suffix(1);
  bool exists = false;
  RegistryKey key;
  for (const RegFileKey &k : contents.keys) {
    if (!RegNameEquals(k.root, "HKEY_LOCAL_MACHINE")) continue;
    if (RegNameEquals(k.path, wanted)) {
      exists = true;
      RegistryFileAccess::Fill(key, k.values);
    } else if (k.path.size() > wanted.size() && RegNameEquals(std::string_view(k.path).substr(0, wanted.size()), wanted) &&
               (wanted.empty() || k.path[wanted.size()] == '\\')) {
      exists = true;  // a parent of a listed key exists, as after an import
    }
  }
  if (!exists) return std::nullopt;
  return key;
}

bool RegistryKey::QueryValue(const std::string &name, ValueType &type, std::vector<uint8_t> &data) const {
  for (const auto &entry : m_values) {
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
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == u'\0') break;
    out.push_back(c);
  }
  return true;
}

}  // namespace qz::reg
