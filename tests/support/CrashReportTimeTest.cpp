// Local time for dump names, computed without localtime() at crash time,
// against localtime_r and snprintf as the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/CrashReportTime.h"

namespace {

std::string ReferenceName(time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  char name[64];
  snprintf(name, sizeof name, "Crash %04hu-%02hu-%02hu %02hu-%02hu-%02hu.dmp",
           static_cast<unsigned short>(local.tm_year + 1900),
           static_cast<unsigned short>(local.tm_mon + 1),
           static_cast<unsigned short>(local.tm_mday), static_cast<unsigned short>(local.tm_hour),
           static_cast<unsigned short>(local.tm_min), static_cast<unsigned short>(local.tm_sec));
  return name;
}

std::string TableName(const qz::LocalTimeTable &table, time_t t) {
  char name[64];
  size_t n = qz::FormatCrashDumpName(qz::LocalCivilTime(table, t), name, sizeof name);
  return std::string(name, n);
}

class ZoneGuard {
 public:
  explicit ZoneGuard(const char *zone) {
    const char *old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Zones given as POSIX rules, so no time-zone database is needed: northern
// and southern summer time, a half-hour offset, a zone west of UTC.
class CrashLocalTime : public ::testing::TestWithParam<const char *> {};

TEST_P(CrashLocalTime, MatchesLocaltimeAcrossClockChanges) {
  ZoneGuard zone(GetParam());
  const time_t start = 1767225600;  // 2026-01-01 00:00:00 UTC
  qz::LocalTimeTable table;
  qz::BuildLocalTimeTable(start, 400, &table);
  // Every 17 minutes for 400 days, plus each side of every change.
  for (time_t t = start; t < start + 400 * 86400; t += 17 * 60) {
    ASSERT_EQ(ReferenceName(t), TableName(table, t)) << "at " << t;
  }
  for (int i = 1; i < table.count; ++i) {
    for (time_t t = table.from[i] - 2; t <= table.from[i] + 1; ++t) {
      ASSERT_EQ(ReferenceName(t), TableName(table, t)) << "change " << i << " at " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, CrashLocalTime,
                         ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3",
                                           "AEST-10AEDT,M10.1.0,M4.1.0/3", "IST-5:30",
                                           "EST5EDT,M3.2.0,M11.1.0"));

TEST(CrashLocalTime, TwoChangesAYearAreFound) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  qz::LocalTimeTable table;
  qz::BuildLocalTimeTable(1767225600, 365, &table);
  ASSERT_EQ(3, table.count);
  EXPECT_EQ(1774746000, table.from[1]);  // 2026-03-29 01:00:00 UTC
  EXPECT_EQ(7200, table.offset[1]);
  EXPECT_EQ(1792890000, table.from[2]);  // 2026-10-25 01:00:00 UTC
  EXPECT_EQ(3600, table.offset[2]);
}

TEST(CrashDumpName, CivilDatesAndFormat) {
  struct Case {
    int64_t seconds;
    const char *name;
  } cases[] = {
      {0, "Crash 1970-01-01 00-00-00.dmp"},
      {951782400, "Crash 2000-02-29 00-00-00.dmp"},   // leap day of a 400-year leap year
      {4107542399, "Crash 2100-02-28 23-59-59.dmp"},  // 2100 is not a leap year
      {4107542400, "Crash 2100-03-01 00-00-00.dmp"},
      {253402300799, "Crash 9999-12-31 23-59-59.dmp"},
      {-1, "Crash 1969-12-31 23-59-59.dmp"},
  };
  for (const Case &c : cases) {
    char name[64];
    size_t n = qz::FormatCrashDumpName(qz::CivilFromUnix(c.seconds), name, sizeof name);
    EXPECT_EQ(std::string(c.name), std::string(name, n));
  }
  char small[29];
  EXPECT_EQ(0u, qz::FormatCrashDumpName(qz::CivilFromUnix(0), small, sizeof small));
  char exact[30];
  EXPECT_EQ(29u, qz::FormatCrashDumpName(qz::CivilFromUnix(0), exact, sizeof exact));
}

}  // namespace
