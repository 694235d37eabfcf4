/*
 * Builds the text pieces of a log line from time structures passed in, so nothing here reads a
 * clock. The pieces are the level letter, the English ctime-style time, the bracketed line prefix,
 * and the dated name a full log is renamed to before it is archived.
 */
#include "support/LogLine.h"

#include <cstdio>

#include "support/Log.h"

namespace qz {

char LogLevelLetter(unsigned level) noexcept {
  // Seven entries, so levels 5 and 6 both give 'T' and any level from 7 up gives 'X'.
  static const char kLetters[] = {'C', 'E', 'W', 'I', 'D', 'T', 'T'};
  return level < sizeof kLetters ? kLetters[level] : 'X';
}

std::string LogTimeText(const std::tm &local) {
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char *day = (local.tm_wday >= 0 && local.tm_wday < 7) ? kDays[local.tm_wday] : "???";
  const char *month = (local.tm_mon >= 0 && local.tm_mon < 12) ? kMonths[local.tm_mon] : "???";
  char text[64];
  // %3d pads the day with spaces, so the 5th gives "Dec  5", and %.2d keeps at least two digits
  // for the hour, minute and second.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", day, month, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, 1900 + local.tm_year);
  return text;
}

std::string LogLinePrefix(unsigned level, unsigned module, uint32_t id,
                          const std::string &timeText) {
  // Only the low byte of the module is used, so 0x122 prints as "22".
  module &= 0xFF;
  char prefix[96];
  if (module == kLogModuleShort) {
    std::snprintf(prefix, sizeof prefix, "%s - ", timeText.c_str());
  } else {
    std::snprintf(prefix, sizeof prefix, "[%c %02X/%08X] %s - ", LogLevelLetter(level), module,
                  static_cast<unsigned>(id), timeText.c_str());
  }
  return prefix;
}

std::string LogBackupName(const std::string &logPath, const std::tm &utc) {
  char suffix[64];
  // For example, 7 March 2026 09:05 UTC gives "_2026_03_07__9_5".
  std::snprintf(suffix, sizeof suffix, "_%04d_%02d_%02d__%d_%d", 1900 + utc.tm_year, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min);
  // Only a dot in the file name counts: one in a folder name is no extension.
  size_t nameStart = logPath.find_last_of("/\\");
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = logPath.find_last_of('.');
  // For example, "logs/app.txt" becomes "logs/app_2026_03_07__9_5.txt" and "logs.d/app" becomes
  // "logs.d/app_2026_03_07__9_5".
  if (dot == std::string::npos || dot < nameStart) return logPath + suffix;
  return logPath.substr(0, dot) + suffix + logPath.substr(dot);
}

}  // namespace qz
