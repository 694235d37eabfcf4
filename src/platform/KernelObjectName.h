// Maps a Windows kernel-object name to a POSIX one ("/name", no other slash).
#pragma once

#include <string>

namespace qz {

// Empty when the name cannot be used (too long for the POSIX limit).
inline std::string PosixObjectName(const std::string &name) {
  std::string out = "/" + name;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] == '/') out[i] = '_';
  }
  return out.size() <= 250 ? out : std::string();
}

}  // namespace qz
