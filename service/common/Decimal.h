// Decimal numbers as the service reads them from requests, its files and
// its command line: digits only (no sign, no spaces), at most what a
// uint32_t holds.
#pragma once

#include <cstdint>
#include <string_view>

namespace qzsettd {

// False, with `out` unchanged, for anything but such a number.
bool ParseDecimal(std::string_view text, uint32_t &out);

}  // namespace qzsettd
