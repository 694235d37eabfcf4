// Where a crash report goes: "Crash <local time>.dmp" in QzDumps under the
// roaming application-data folder, or the bare name when there is no folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "support/CrashReportTime.h"

namespace qz {

constexpr const char *kCrashDumpFolderName = "QzDumps";

// Everything the path needs, worked out before any crash.
struct CrashDumpPlan {
  char folder[4096] = {};  // "<roaming>/QzDumps", empty for the bare name
  LocalTimeTable clock;
};

// roamingFolder empty (or too long) means the bare file name. Clock changes
// are looked up clockDays ahead. Not for signal handlers.
void PrepareCrashDumpPlan(const std::string &roamingFolder, time_t now, int clockDays,
                          CrashDumpPlan *plan);
// How far ahead a handler's plan looks; a process that runs longer keeps
// the last known offset.
constexpr int kCrashClockDays = 400;

// Async-signal-safe: creates the folder owner-only when missing and writes
// the full path for the UTC time. Returns its length, 0 on failure.
size_t CrashDumpPathAt(const CrashDumpPlan &plan, int64_t utcSeconds, char *out, size_t cap);

}  // namespace qz
