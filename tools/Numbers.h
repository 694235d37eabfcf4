// Strict number arguments: the whole text must be a number that fits.
#pragma once

#include <cstdint>
#include <string>

namespace qzctl {

// Decimal, or hexadecimal with a 0x prefix; no sign, no spaces.
bool ParseUInt32(const std::string &text, uint32_t &value);

}  // namespace qzctl
