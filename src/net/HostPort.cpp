/*
 * Splits a service address into host and optional port and resolves nothing. A text starting with
 * '[' takes the host up to the first ']'. Otherwise a text with exactly one colon splits at that
 * colon, and any other text is the whole host. A port must be one to five decimal digits of at
 * most 65535.
 */
#include "net/HostPort.h"

namespace qz {

namespace {

bool ParsePort(std::string_view digits, uint16_t &port) {
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  // Five digits can reach 99999, so the range is checked after the loop; five digits cannot
  // overflow a uint32.
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ParseHostPort(std::string_view text, std::string &host, uint16_t &port, bool &hasPort) {
  port = 0;
  hasPort = false;
  std::string_view rest;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(text.substr(1, close - 1));
    rest = text.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
  } else {
    const size_t colon = text.find(':');
    const bool oneColon =
        colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos;
    host = std::string(oneColon ? text.substr(0, colon) : text);
    if (oneColon) rest = text.substr(colon);
  }
  if (host.empty()) return false;
  if (rest.empty()) return true;
  hasPort = true;
  // rest starts with ':', which substr(1) drops. So "host:" sets hasPort but fails on the empty
  // digits.
  return ParsePort(rest.substr(1), port);
}

}  // namespace qz
