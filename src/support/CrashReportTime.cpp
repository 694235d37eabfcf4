/*
 * Precomputes when the local UTC offset changes so a crash handler can turn UTC seconds into local
 * calendar time without library calls. BuildLocalTimeTable finds the changes, LocalCivilTime picks
 * the offset in force, CivilFromUnix splits seconds into date and time, and FormatCrashDumpName
 * writes the file name.
 */
#include "support/CrashReportTime.h"

#include "platform/Time.h"

namespace qz {
namespace {

int32_t OffsetAt(time_t t) { return LocalUtcOffsetAt(t); }

// A clock change happens at most a few times a year; half-day steps find
// each one, and a bisection pins it to the second.
constexpr int64_t kStep = 12 * 3600;

void PutDigits(char *out, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void BuildLocalTimeTable(time_t start, int days, LocalTimeTable *table) {
  // Reloads the time-zone settings before any offset is read.
  tzset();
  table->count = 1;
  table->from[0] = start;
  table->offset[0] = OffsetAt(start);
  const int64_t end = int64_t{start} + int64_t{days} * 86400;
  // 400 days gives 800 half-day probes.
  for (int64_t t = int64_t{start} + kStep; t <= end; t += kStep) {
    int32_t now = OffsetAt(static_cast<time_t>(t));
    if (now == table->offset[table->count - 1]) continue;
    // A full table stops the scan, and later instants keep the last offset recorded.
    if (table->count == LocalTimeTable::kMaxChanges) break;
    // The bisection keeps lo on the old offset and hi on the new one, so hi ends as the first
    // second of the new offset.
    int64_t lo = t - kStep, hi = t;  // offset changes in (lo, hi]
    while (hi - lo > 1) {
      int64_t mid = lo + (hi - lo) / 2;
      if (OffsetAt(static_cast<time_t>(mid)) == now)
        hi = mid;
      else
        lo = mid;
    }
    table->from[table->count] = hi;
    table->offset[table->count] = now;
    ++table->count;
  }
}

CivilTime CivilFromUnix(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // C++ division truncates toward zero, so -1 s first gives day 0 and rest -1; the fix-up turns
  // that into day -1 and 86399 s.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to year, month and day in the proleptic Gregorian calendar, with
  // eras of 400 years starting on 1 March.
  days += 719468;
  // Era 146097 is the day count of 400 Gregorian years. For seconds 0: days 719468, era 4,
  // dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, day 1, month 1, year 1970.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  CivilTime t;
  t.year = static_cast<unsigned short>(year);
  t.month = static_cast<unsigned short>(month);
  t.day = static_cast<unsigned short>(day);
  t.hour = static_cast<unsigned short>(rest / 3600);
  t.minute = static_cast<unsigned short>(rest % 3600 / 60);
  t.second = static_cast<unsigned short>(rest % 60);
  return t;
}

CivilTime LocalCivilTime(const LocalTimeTable &table, int64_t utcSeconds) {
  int32_t offset = table.count > 0 ? table.offset[0] : 0;
  // Entries are ordered by start time, so the last one at or before the instant wins; instants
  // before the table's start use the first offset.
  for (int i = 1; i < table.count; ++i) {
    if (utcSeconds >= table.from[i]) offset = table.offset[i];
  }
  return CivilFromUnix(utcSeconds + offset);
}

size_t FormatCrashDumpName(const CivilTime &t, char *out, size_t cap) {
  // "Crash YYYY-MM-DD HH-MM-SS.dmp"
  static const char kPattern[] = "Crash 0000-00-00 00-00-00.dmp";
  const size_t length = sizeof kPattern - 1;
  // The pattern is 29 characters, so cap needs 30 for the terminator. Years above 9999 would not
  // fit four digits.
  if (cap < length + 1 || t.year > 9999) return 0;
  for (size_t i = 0; i <= length; ++i) out[i] = kPattern[i];
  // Offsets follow the pattern: year at 6, month 11, day 14, hour 17, minute 20, second 23, each
  // digit run zero-padded, so month 7 becomes "07".
  PutDigits(out + 6, t.year, 4);
  PutDigits(out + 11, t.month, 2);
  PutDigits(out + 14, t.day, 2);
  PutDigits(out + 17, t.hour, 2);
  PutDigits(out + 20, t.minute, 2);
  PutDigits(out + 23, t.second, 2);
  return length;
}

}  // namespace qz
