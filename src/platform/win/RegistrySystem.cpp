/*
 * Reads the values of a key under HKEY_LOCAL_MACHINE into a RegistryKey. SystemRegistryAccess
 * appends straight into the key's value list, and RegistryFilePath picks a file from
 * QZ_REGISTRY_FILE or falls back to kSystemRegistryFile.
 */
#include <cstdlib>

// Before <windows.h>: its REG_* macros would otherwise rewrite our names.
#include "platform/Registry.h"

#include <windows.h>

#include <vector>

#include "platform/win/WideText.h"

namespace qz::reg {

const char *const kSystemRegistryFile = "";

std::string RegistryFilePath() {
  const char *env = std::getenv("QZ_REGISTRY_FILE");
  // A variable that is set but empty counts as unset.
  return (env && *env) ? env : kSystemRegistryFile;
}

struct SystemRegistryAccess {
  static void Add(RegistryKey &key, std::string name, ValueType type, std::vector<uint8_t> data) {
    key.m_values.push_back({std::move(name), {type, std::move(data)}});
  }
};

// A snapshot of the key's values, as the file form gives: names from
// RegEnumValue, each value read with RegQueryValueEx.
std::optional<RegistryKey> RegistryKey::OpenFromSystem(const std::string &path) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.front() == '\\') trimmed.erase(trimmed.begin());
  HKEY handle = nullptr;
  // KEY_WOW64_64KEY reads the 64-bit view even from a 32-bit process.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WidePath(trimmed).c_str(), 0, KEY_READ | KEY_WOW64_64KEY,
                    &handle) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RegistryKey key;
  DWORD count = 0, longestName = 0;
  // If the key's info cannot be read, the key is still returned, with no values.
  if (RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                       &longestName, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    // The longest-name length excludes the terminator, hence one extra character.
    std::vector<wchar_t> name(longestName + 1);
    for (DWORD i = 0; i < count; ++i) {
      // Reset on each pass because RegEnumValueW overwrites it with the length it wrote.
      DWORD nameLength = DWORD(name.size());
      if (RegEnumValueW(handle, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        continue;
      DWORD type = 0, size = 0;
      if (RegQueryValueExW(handle, name.data(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        continue;
      // The size comes from the first query; a value that fails either query is skipped rather
      // than failing the whole key.
      std::vector<uint8_t> data(size);
      if (RegQueryValueExW(handle, name.data(), nullptr, &type,
                           data.empty() ? nullptr : data.data(), &size) != ERROR_SUCCESS)
        continue;
      data.resize(size);
      // The registry type number is cast straight to ValueType.
      SystemRegistryAccess::Add(key, NarrowText(name.data()), static_cast<ValueType>(type),
                                std::move(data));
    }
  }
  RegCloseKey(handle);
  return key;
}

}  // namespace qz::reg
