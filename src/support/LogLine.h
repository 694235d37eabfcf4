// The parts of one log line, kept apart from the logger so they can be
// checked against fixed times.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qz {

// C, E, W, I, D, T (5 and 6), X above 6.
char LogLevelLetter(unsigned level) noexcept;

// ctime's form without its newline, always in English:
// "Mon Dec 14 14:06:53 2026" (day padded with a space, 24 characters).
std::string LogTimeText(const std::tm &local);

// "[E 22/00000001] <time> - ", or "<time> - " for module 255.
std::string LogLinePrefix(unsigned level, unsigned module, uint32_t id,
                          const std::string &timeText);

// Inserts "_YYYY_MM_DD__H_M" (UTC, hour and minute unpadded) before the
// extension of the file name, or at the end when the name has none.
std::string LogBackupName(const std::string &logPath, const std::tm &utc);

}  // namespace qz
