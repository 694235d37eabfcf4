// Parser of the .reg export syntax: a pure function over the file's bytes, so
// the registry stand-in can be tested and fuzzed without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace qz::reg {

struct RegFileValue {
  std::string name;  // "" is the default value ("@")
  ValueType type = REG_NONE;
  std::vector<uint8_t> data;
};

struct RegFileKey {
  std::string root;  // "HKEY_LOCAL_MACHINE", as written
  std::string path;  // below the root, no leading or trailing backslash
  std::vector<RegFileValue> values;
};

struct RegFileContents {
  bool ok = false;
  std::string error;             // why the file was refused, with its line number
  std::vector<RegFileKey> keys;  // merged: a key listed twice appears once
};

// Files larger than this are refused rather than read into memory.
constexpr size_t kMaxRegFileSize = 16u << 20;

// UTF-16LE with byte-order mark or UTF-8 (BOM optional), CR LF or LF. Any
// malformed line refuses the whole file: ok is false and keys is empty.
RegFileContents ParseRegFile(std::string_view bytes);

// Case-insensitive comparison of key paths and value names (ASCII folding).
bool RegNameEquals(std::string_view a, std::string_view b) noexcept;

}  // namespace qz::reg
