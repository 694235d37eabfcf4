/*
 * Tests the pure text helpers behind a log line: the level letter, the time text, the bracketed
 * prefix and the name of a rotated backup file. They take their time as a std::tm, so the tests
 * build one by hand rather than reading the clock.
 */
#include "support/LogLine.h"

#include <gtest/gtest.h>

#include "support/Log.h"

namespace qz {
namespace {

// Fills only the fields the formatter reads. Year and month are converted to tm's 1900-based and
// 0-based forms. The weekday is passed in because nothing here normalizes the struct.
std::tm Time(int year, int month, int day, int hour, int minute, int second, int weekday) {
  std::tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_wday = weekday;
  return t;
}

TEST(LogLine, LevelLetters) {
  // Levels 5 and 6 both print T, and every level from 7 up prints X, as the separate check at 15
  // confirms.
  const char expected[] = {'C', 'E', 'W', 'I', 'D', 'T', 'T', 'X', 'X'};
  for (unsigned level = 0; level < sizeof expected; ++level) {
    EXPECT_EQ(LogLevelLetter(level), expected[level]) << level;
  }
  EXPECT_EQ(LogLevelLetter(15), 'X');
}

TEST(LogLine, TimeIsCtimeFormWithoutNewline) {
  EXPECT_EQ(LogTimeText(Time(2026, 12, 14, 14, 6, 53, 1)), "Mon Dec 14 14:06:53 2026");
  EXPECT_EQ(LogTimeText(Time(2027, 1, 4, 9, 0, 5, 1)), "Mon Jan  4 09:00:05 2027")
      << "day padded with a space";
  EXPECT_EQ(LogTimeText(Time(2026, 7, 5, 23, 59, 59, 0)).size(), 24u);
}

// Full form is "[letter MM/IIIIIIII] time - ", with the module as two uppercase hex digits and the
// id as eight; for example, id 100 prints as 00000064. kLogModuleShort gives only "time - ", and
// so does module 0x1FF.
TEST(LogLine, PrefixTable) {
  const std::string time = "Mon Dec 14 14:06:53 2026";
  const struct {
    unsigned level, module;
    uint32_t id;
    const char *expected;
  } cases[] = {
      {kLogCritical, 0, 0, "[C 00/00000000] Mon Dec 14 14:06:53 2026 - "},
      {kLogError, 0x22, 3, "[E 22/00000003] Mon Dec 14 14:06:53 2026 - "},
      {kLogWarning, 0, 100, "[W 00/00000064] Mon Dec 14 14:06:53 2026 - "},
      {kLogInfo, 0x22, 1, "[I 22/00000001] Mon Dec 14 14:06:53 2026 - "},
      {kLogDebug, 0xAB, 0xDEADBEEF, "[D AB/DEADBEEF] Mon Dec 14 14:06:53 2026 - "},
      {kLogTrace, 1, 0, "[T 01/00000000] Mon Dec 14 14:06:53 2026 - "},
      {kLogTraceAll, 0, 0, "[T 00/00000000] Mon Dec 14 14:06:53 2026 - "},
      {9, 0, 0, "[X 00/00000000] Mon Dec 14 14:06:53 2026 - "},
      {kLogError, kLogModuleShort, 7, "Mon Dec 14 14:06:53 2026 - "},
      {kLogError, 0x1FF, 7, "Mon Dec 14 14:06:53 2026 - "},  // the module is 8 bits
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LogLinePrefix(c.level, c.module, c.id, time), c.expected);
  }
}

// "_YYYY_MM_DD__H_M" goes before the last extension of the file name. The date fields are
// zero-padded but hour and minute are not (4 and 5 here). Without an extension the suffix is
// appended at the end.
TEST(LogLine, BackupNameGoesBeforeTheFileExtension) {
  const std::tm utc = Time(2026, 3, 7, 4, 5, 0, 6);
  const struct {
    const char *path, *expected;
  } cases[] = {
      {"/var/log/PowerShell.txt", "/var/log/PowerShell_2026_03_07__4_5.txt"},
      {"PowerShell.log.txt", "PowerShell.log_2026_03_07__4_5.txt"},
      {"/var/log/PowerShell", "/var/log/PowerShell_2026_03_07__4_5"},
      {"/var/log.d/PowerShell", "/var/log.d/PowerShell_2026_03_07__4_5"},  // not the folder's dot
  };
  for (const auto &c : cases) EXPECT_EQ(LogBackupName(c.path, utc), c.expected);
}

}  // namespace
}  // namespace qz
