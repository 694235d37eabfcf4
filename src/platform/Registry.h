// Read-only registry access under HKEY_LOCAL_MACHINE. $QZ_REGISTRY_FILE, when
// set, names a text file in the .reg export syntax that is read instead (no
// file means no keys). Otherwise Linux reads /etc/qz/registry.reg the same
// way and Windows reads the registry itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz::reg {

enum ValueType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// The file that stands for the registry: /etc/qz/registry.reg on Linux,
// empty on Windows, which reads the registry itself.
extern const char *const kSystemRegistryFile;

// $QZ_REGISTRY_FILE when set and not empty, else kSystemRegistryFile.
std::string RegistryFilePath();

// One opened key under HKEY_LOCAL_MACHINE; a snapshot taken when opened.
class RegistryKey {
 public:
  // path like "SOFTWARE\\Qz\\PowerShell"; case-insensitive as on Windows.
  // A key that only appears as the parent of a listed key exists too. A
  // malformed file is a syslog warning and no keys.
  static std::optional<RegistryKey> OpenLocalMachine(const std::string &path);

  // Raw value as Windows reports it: strings are UTF-16LE including the
  // terminating NUL, a dword is 4 little-endian bytes; data.size() is the size.
  bool QueryValue(const std::string &name, ValueType &type, std::vector<uint8_t> &data) const;
  // REG_DWORD only.
  bool GetDWord(const std::string &name, uint32_t &out) const;
  // REG_SZ or REG_EXPAND_SZ (not expanded), without the terminating NUL.
  bool GetString(const std::string &name, std::u16string &out) const;

 private:
  struct Value {
    ValueType type;
    std::vector<uint8_t> data;
  };
  static std::optional<RegistryKey> OpenFromFile(const std::string &file, const std::string &path);
  // The system's own registry, or the file that stands for it.
  static std::optional<RegistryKey> OpenFromSystem(const std::string &path);

  std::vector<std::pair<std::string, Value>> m_values;  // names compared case-insensitively
  friend struct RegistryFileAccess;
  friend struct SystemRegistryAccess;
};

}  // namespace qz::reg
