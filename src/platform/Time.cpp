/*
 * Breaks calendar time down with localtime_r and gmtime_r. A failed breakdown gives a zeroed tm
 * and an offset of 0.
 */
#include "platform/Time.h"

namespace qz {

std::tm LocalTimeOf(time_t t) {
  std::tm out = {};
  if (!localtime_r(&t, &out)) out = std::tm{};
  return out;
}

std::tm UtcTimeOf(time_t t) {
  std::tm out = {};
  if (!gmtime_r(&t, &out)) out = std::tm{};
  return out;
}

int32_t LocalUtcOffsetAt(time_t t) {
  std::tm local = {};
  if (!localtime_r(&t, &local)) return 0;
  // tm_gmtoff already holds seconds east of UTC, including daylight saving in force at t.
  return static_cast<int32_t>(local.tm_gmtoff);
}

}  // namespace qz
