// Calendar time: thread-safe local and UTC breakdowns and the local offset.
#pragma once

#include <cstdint>
#include <ctime>

namespace qz {

// Zeroed when the time cannot be broken down.
std::tm LocalTimeOf(time_t t);
std::tm UtcTimeOf(time_t t);
// Seconds east of UTC in force at t (0 when unknown).
int32_t LocalUtcOffsetAt(time_t t);

}  // namespace qz
