// Passwords of 1 to 200 UTF-16 units mixing ASCII, Latin-1, CJK and
// characters outside the Basic Multilingual Plane (surrogate pairs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Known-answer bytes written as hex text ("0a1b...").
inline std::vector<uint8_t> Hex(const char *hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    unsigned byte = 0;
    std::sscanf(hex + i, "%2x", &byte);
    out.push_back(static_cast<uint8_t>(byte));
  }
  return out;
}

inline std::vector<std::u16string> SamplePasswords() {
  const std::u16string alphabet = u"aZ9!\u00e4\u00df\u20ac\u4e2d \U0001F511\U00010348~";
  std::vector<std::u16string> out;
  for (size_t length = 1; length <= 200; ++length) {
    std::u16string password;
    for (size_t i = 0; password.size() < length; ++i) {
      char16_t c = alphabet[(i * 7 + length) % alphabet.size()];
      const bool high = c >= 0xD800 && c <= 0xDBFF;
      const bool low = c >= 0xDC00 && c <= 0xDFFF;
      if (low) continue;  // pairs are taken whole from their high half
      if (high) {
        if (password.size() + 2 > length) {
          password.push_back(u'x');
          continue;
        }
        const size_t at = alphabet.find(c);
        password.push_back(c);
        password.push_back(alphabet[at + 1]);
        continue;
      }
      password.push_back(c);
    }
    out.push_back(password);
  }
  return out;
}
