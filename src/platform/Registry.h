// Read-only stand-in for the registry: a text file in the .reg export syntax,
// named by $QZ_REGISTRY_FILE (default /etc/qz/registry.reg). No file means no keys.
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

// $QZ_REGISTRY_FILE when set and not empty, else /etc/qz/registry.reg.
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
  std::vector<std::pair<std::string, Value>> m_values;  // names compared case-insensitively
  friend struct RegistryFileAccess;
};

}  // namespace qz::reg
