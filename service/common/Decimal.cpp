#include "common/Decimal.h"

#include <charconv>

namespace qzsettd {

bool ParseDecimal(std::string_view text, uint32_t &out) {
  uint32_t value = 0;
  const char *end = text.data() + text.size();
  // Unsigned from_chars takes neither a sign nor spaces.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return false;
  out = value;
  return true;
}

}  // namespace qzsettd
