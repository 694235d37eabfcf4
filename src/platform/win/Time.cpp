#include "platform/Time.h"

namespace qz {

std::tm LocalTimeOf(time_t t) {
  std::tm out = {};
  if (localtime_s(&out, &t) != 0) out = std::tm{};
  return out;
}

std::tm UtcTimeOf(time_t t) {
  std::tm out = {};
  if (gmtime_s(&out, &t) != 0) out = std::tm{};
  return out;
}

int32_t LocalUtcOffsetAt(time_t t) {
  std::tm local = {};
  if (localtime_s(&local, &t) != 0) return 0;
  // The local fields read as if they were UTC, minus the real instant.
  const time_t asUtc = _mkgmtime(&local);
  return asUtc == time_t(-1) ? 0 : static_cast<int32_t>(asUtc - t);
}

}  // namespace qz
