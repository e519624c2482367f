/*
 * Checks the conversion between calendar fields and a day number whose zero is 1899-12-30, with
 * the time of day as the fraction. Known pairs are tested in both directions, then refused fields,
 * rounding to the millisecond, and values that are no date. Make builds the fields and ExpectSame
 * compares them through FormatLocalTime, so these tests also lean on the formatter, which has a
 * test of its own. The last test sets the local clock beside the C library's.
 */
#include "util/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

namespace {

TLocalTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0) {
  TLocalTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.millisecond = millisecond;
  return time;
}

// One formatted string holds all seven fields, so a mismatch prints both full times.
void ExpectSame(const TLocalTime& actual, const TLocalTime& expected) {
  EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", actual), FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", expected));
}

struct TEncodeCase {
  TLocalTime time;
  double value;
};

TEST(DateTime, EncodesKnownValues) {
  // The time of day is a fraction of 86400 seconds: 14:30:05 is 14 * 3600 + 30 * 60 + 5 = 52205
  // seconds.
  const TEncodeCase cases[] = {
      {Make(1899, 12, 30), 0.0},
      {Make(1899, 12, 30, 12), 0.5},
      {Make(1899, 12, 29), -1.0},
      {Make(1899, 12, 29, 6), -0.75},  // values run on linearly before the epoch
      {Make(1900, 1, 1), 2.0},
      {Make(1900, 3, 1), 61.0},  // 1900 is no leap year
      {Make(2000, 2, 29, 18), 36585.75},
      {Make(2015, 3, 12), 42075.0},
      {Make(2015, 3, 12, 14, 30, 5), 42075.0 + 52205.0 / 86400.0},
      {Make(1, 1, 1), -693593.0},
      {Make(9999, 12, 31), 2958465.0},
  };
  for (const auto& row : cases) {
    // The first row expects 0.0, so the start value must differ from it to show that the call
    // really stored a result.
    double value = -12345;
    ASSERT_TRUE(TryEncodeDateTime(row.time, value)) << FormatLocalTime("yyyy-MM-dd", row.time);
    EXPECT_NEAR(value, row.value, 1e-9) << FormatLocalTime("yyyy-MM-dd hh:nn:ss", row.time);
    ExpectSame(DecodeDateTime(value), row.time);
  }
}

TEST(DateTime, RefusesInvalidFields) {
  const TLocalTime invalid[] = {
      Make(0, 1, 1),       Make(10000, 1, 1),    Make(2015, 0, 1),          Make(2015, 13, 1),
      Make(2015, 1, 0),    Make(2015, 1, 32),    Make(2015, 4, 31),         Make(1900, 2, 29),
      Make(2015, 2, 29),   Make(2015, 1, 1, 24), Make(2015, 1, 1, 0, 60),   Make(2015, 1, 1, 0, 0, 60),
      Make(2015, 1, 1, -1), Make(2015, 1, 1, 0, 0, 0, 1000), Make(2015, 1, 1, 0, 0, 0, -1),
  };
  for (const auto& time : invalid) {
    double value = 7;
    EXPECT_FALSE(TryEncodeDateTime(time, value)) << FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", time);
    // A refused time must leave the caller's value as it was.
    EXPECT_EQ(value, 7);
  }
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime(Make(2000, 2, 29), value));
  EXPECT_TRUE(TryEncodeDateTime(Make(2016, 2, 29, 23, 59, 59, 999), value));
}

TEST(DateTime, DecodeRoundsToTheMillisecond) {
  double value = 0;
  ASSERT_TRUE(TryEncodeDateTime(Make(2015, 3, 12, 14, 30, 5, 250), value));
  // The value is moved by 0.4 ms and then 0.6 ms; the first falls back to 250, the second goes up
  // to 251.
  ExpectSame(DecodeDateTime(value + 0.4 / 86400000.0), Make(2015, 3, 12, 14, 30, 5, 250));
  ExpectSame(DecodeDateTime(value + 0.6 / 86400000.0), Make(2015, 3, 12, 14, 30, 5, 251));
  // Just short of midnight rounds up into the next day, also at the end of a year.
  ExpectSame(DecodeDateTime(42075.0 + (86400000.0 - 0.3) / 86400000.0), Make(2015, 3, 13));
  ASSERT_TRUE(TryEncodeDateTime(Make(2015, 12, 31), value));
  // A fraction of 0.9999999999 lies about 0.009 ms before midnight, well within the half
  // millisecond that rounds up.
  ExpectSame(DecodeDateTime(value + 0.9999999999), Make(2016, 1, 1));
  // This value is -1 plus about 0.009 ms, so it belongs to the start of 1899-12-29 and not to the
  // epoch day.
  ExpectSame(DecodeDateTime(-0.9999999999), Make(1899, 12, 29));
}

TEST(DateTime, DecodeOfNoDateGivesZeroFields) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e300, -1e300};
  for (double value : values) ExpectSame(DecodeDateTime(value), TLocalTime{});
}

TEST(DateTime, FormatsPatternLettersAndCopiesTheRest) {
  TLocalTime time = Make(2026, 12, 14, 8, 15, 30, 123);
  EXPECT_EQ(FormatLocalTime("yyyyMMdd_hhnnss_zzz", time), "20261214_081530_123");
  EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:nn:ss", time), "2026-12-14 08:15:30");
  EXPECT_EQ(FormatLocalTime("yyyy/yyyyMM/yyyyMMdd", time), "2026/202612/20261214");
  // Only the full runs yyyy, MM, dd, hh, nn, ss and zzz are replaced; a single letter is copied
  // like other text.
  EXPECT_EQ(FormatLocalTime("Y y M d h n s z | x", time), "Y y M d h n s z | x");
  EXPECT_EQ(FormatLocalTime("", time), "");
  EXPECT_EQ(FormatLocalTime("zzz", Make(2026, 1, 2, 0, 0, 0, 7)), "007");
}

TEST(DateTime, LocalClockAgreesWithTheSystemClock) {
  // The system time is read between two readings of the local clock, so it must lie between them.
  TLocalTime before = ReadLocalClock();
  time_t now = time(nullptr);
  TLocalTime after = ReadLocalClock();
  const std::tm* converted = std::localtime(&now);
  ASSERT_NE(converted, nullptr);
  // localtime returns a pointer to storage that later calls may overwrite, hence the copy.
  const std::tm fields = *converted;
  double beforeValue = 0, afterValue = 0, systemValue = 0;
  ASSERT_TRUE(TryEncodeDateTime(before, beforeValue));
  ASSERT_TRUE(TryEncodeDateTime(after, afterValue));
  // tm_year counts from 1900 and tm_mon from 0.
  ASSERT_TRUE(TryEncodeDateTime(Make(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                     fields.tm_min, fields.tm_sec),
                                systemValue));
  EXPECT_LE(beforeValue, afterValue);
  // time() gives whole seconds, so the milliseconds of the earlier reading are dropped first: 10.7
  // may be followed by a system time of 10. The small term keeps a value like 9.9999999 from
  // falling to 9.
  EXPECT_LE(std::floor(beforeValue * 86400.0 + 1e-6), systemValue * 86400.0 + 1e-6);
  EXPECT_LE(systemValue * 86400.0, afterValue * 86400.0 + 1e-6);
}

}  // namespace
