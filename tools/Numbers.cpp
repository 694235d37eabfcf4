/*
 * Parses a whole text as an unsigned 32-bit number, in decimal or, after a 0x prefix, in
 * hexadecimal.
 */
#include "Numbers.h"

#include <cerrno>
#include <cstdlib>

namespace qzctl {

bool ParseUInt32(const std::string &text, uint32_t &value) {
  if (text.empty() || text.size() > 20) return false;
  int base = 10;
  std::string digits = text;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    digits = text.substr(2);
  }
  // Checking every character first rejects what strtoull would accept, such as leading spaces or a
  // sign; "0x" alone stays decimal and fails on 'x'.
  for (char c : digits) {
    const bool ok =
        base == 10 ? (c >= '0' && c <= '9')
                   : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    if (!ok) return false;
  }
  errno = 0;
  char *end = nullptr;
  const unsigned long long parsed = std::strtoull(digits.c_str(), &end, base);
  // "4294967296" passes the digit check but fails here, since it is above 0xFFFFFFFF.
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace qzctl
