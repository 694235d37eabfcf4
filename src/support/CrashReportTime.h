// Local time for crash reports. localtime() may take locks and allocate, so
// it cannot run in a signal handler: the UTC offsets of the coming months
// are worked out at install time and a crash only looks them up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace qz {

struct LocalTimeTable {
  static constexpr int kMaxChanges = 16;
  int count = 0;                     // entries in use, at least 1 once built
  int64_t from[kMaxChanges] = {};    // UTC second from which offset[i] holds
  int32_t offset[kMaxChanges] = {};  // seconds east of UTC
};

// Records the local offset at `start` and every change in the following
// `days` days (localtime_r; not for signal handlers).
void BuildLocalTimeTable(time_t start, int days, LocalTimeTable *table);

struct CivilTime {
  unsigned short year, month, day, hour, minute, second;
};

// Async-signal-safe from here on.
CivilTime LocalCivilTime(const LocalTimeTable &table, int64_t utcSeconds);
CivilTime CivilFromUnix(int64_t seconds);
// "Crash %04hu-%02hu-%02hu %02hu-%02hu-%02hu.dmp" without printf; returns
// the length written (terminated), 0 when cap is too small.
size_t FormatCrashDumpName(const CivilTime &t, char *out, size_t cap);

}  // namespace qz
