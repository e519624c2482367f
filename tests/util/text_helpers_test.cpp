/*
 * Pins down the text, number, date and random-value helpers through tables of inputs and through
 * repeated draws. Expected dates come from Expected, which encodes plain fields with
 * TryEncodeDateTime; the table for TextToDateTime and the DateTimeAddSeconds test both rest on it.
 * The random helpers are checked for range on each draw, then for coverage over thousands of
 * draws. Those coverage checks depend on chance, so their draw counts are set high enough that a
 * miss is very unlikely.
 */
#include "util/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "util/date_time.h"
#include "util/random_source.h"

namespace {

// The default decides only for empty text. In the other rows it is the opposite of the expected
// result, so a helper that fell back on it for unknown words would fail. Blanks are not trimmed: "
// 1" is false even with a default of true.
TEST(TextToBool, Table) {
  struct TCase {
    std::string text;
    bool defaultValue;
    bool expected;
  };
  const TCase cases[] = {
      {"", true, true},      {"", false, false},    {"1", false, true},     {"ON", false, true},
      {"On", false, true},   {"yes", false, true},  {"YES", false, true},   {"true", false, true},
      {"TrUe", false, true}, {" 1", true, false},   {"1 ", true, false},    {"0", true, false},
      {"NO", true, false},   {"FALSE", true, false}, {"OFF", true, false},  {"X", true, false},
      {"2", true, false},    {"yes please", true, false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(TextToBool(row.text, row.defaultValue), row.expected) << "'" << row.text << "'";
  }
}

// Fields not set here keep the defaults of TLocalTime. A date that cannot be encoded is reported
// as a failure at this check, so a mistake in a table row does not pass for a wrong result of the
// helper under test.
double Expected(int year, int month, int day, int hour, int minute, int second) {
  TLocalTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime(time, value));
  return value;
}

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores, as GoogleTest demands.
struct TDateTimeCase {
  const char* name;
  std::string dateText;
  std::string timeText;
  double expected;  // 0 where no value can be made
};

class TextToDateTimeTable : public ::testing::TestWithParam<TDateTimeCase> {};

TEST_P(TextToDateTimeTable, GivesExpectedValue) {
  double value = TextToDateTime(GetParam().dateText, GetParam().timeText);
  // Zero is a marker here and not a moment, so it is compared exactly. Other values are floating
  // point and get a small tolerance. The message decodes the value, so a failure shows a readable
  // date instead of a long fraction.
  if (GetParam().expected == 0) {
    EXPECT_EQ(value, 0) << FormatLocalTime("yyyy-MM-dd hh:nn:ss", DecodeDateTime(value));
  } else {
    EXPECT_NEAR(value, GetParam().expected, 1e-9) << FormatLocalTime("yyyy-MM-dd hh:nn:ss", DecodeDateTime(value));
  }
}

const double march12At143005 = Expected(2015, 3, 12, 14, 30, 5);
const double march12AtMidnight = Expected(2015, 3, 12, 0, 0, 0);

// The rows fix how the time text is read after trimming. Four characters or none mean midnight,
// five give no value, and more than six are cut, so "14300599" reads as 14:30:05. Six characters
// that are no plain number also mean midnight, but digits out of range, as in "126099", give no
// value at all. 235959 alone turns into midnight of the same day, while 235958 is kept. Dates must
// lie strictly between 1901-01-01 and 2999-12-31.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToDateTimeTable,
    ::testing::Values(
        TDateTimeCase{"Compact", "20150312", "14:30:05", march12At143005},
        TDateTimeCase{"CompactTime", "20150312", "143005", march12At143005},
        TDateTimeCase{"Dots", "2015.03.12", "14:30:05", march12At143005},
        TDateTimeCase{"Slashes", "2015/03/12", "14:30:05", march12At143005},
        TDateTimeCase{"Backslashes", "2015\\03\\12", "143005", march12At143005},
        TDateTimeCase{"Dashes", "2015-03-12", "143005", march12At143005},
        TDateTimeCase{"OneDigitMonthAndDay", "2015-3-5", "08:09:10", Expected(2015, 3, 5, 8, 9, 10)},
        TDateTimeCase{"BlanksAndControlsTrimmed", " \t20150312\r\n", "\n14:30:05 ", march12At143005},
        TDateTimeCase{"Time235959IsMidnight", "20150312", "235959", march12AtMidnight},
        TDateTimeCase{"Time235958IsKept", "20150312", "235958", Expected(2015, 3, 12, 23, 59, 58)},
        TDateTimeCase{"ShortTimeIsMidnight", "20150312", "1430", march12AtMidnight},
        TDateTimeCase{"EmptyTimeIsMidnight", "20150312", "", march12AtMidnight},
        TDateTimeCase{"LongTimeCut", "20150312", "14300599", march12At143005},
        TDateTimeCase{"TextTimeIsMidnight", "20150312", "abcdef", march12AtMidnight},
        TDateTimeCase{"NegativeTimeIsMidnight", "20150312", "-12345", march12AtMidnight},
        TDateTimeCase{"MinuteSixtyFails", "20150312", "126099", 0},
        TDateTimeCase{"FiveCharacterTimeFails", "20150312", "14305", 0},
        TDateTimeCase{"LowerBoundExcluded", "19010101", "", 0},
        TDateTimeCase{"JustAboveLowerBound", "19010102", "", Expected(1901, 1, 2, 0, 0, 0)},
        TDateTimeCase{"UpperBoundExcluded", "29991231", "", 0},
        TDateTimeCase{"JustBelowUpperBound", "29991230", "", Expected(2999, 12, 30, 0, 0, 0)},
        TDateTimeCase{"SevenCharacters", "2015312", "120000", 0},
        TDateTimeCase{"MonthThirteen", "20151312", "", 0},
        TDateTimeCase{"February30", "20150230", "", 0},
        TDateTimeCase{"LeapDay", "20160229", "", Expected(2016, 2, 29, 0, 0, 0)},
        TDateTimeCase{"NoLeapDay", "20150229", "", 0},
        TDateTimeCase{"DayFirstRefused", "12-03-2015", "", 0},
        TDateTimeCase{"TrailingText", "2015-03-12x", "", 0},
        TDateTimeCase{"NotANumber", "2015031a", "", 0},
        TDateTimeCase{"NineDigits", "020150312", "", 0},
        TDateTimeCase{"Empty", "", "", 0}),
    [](const ::testing::TestParamInfo<TDateTimeCase>& info) { return std::string(info.param.name); });

TEST(DateTimeAddSeconds, CrossesMidnightBothWays) {
  // Ten seconds from 23:59:55 must carry into the next day, and back again below. The milliseconds
  // are printed so that a sum landing a fraction off the whole second shows up.
  double evening = Expected(2015, 3, 12, 23, 59, 55);
  EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", DecodeDateTime(DateTimeAddSeconds(evening, 10))),
            "2015-03-13 00:00:05.000");
  double morning = Expected(2015, 3, 13, 0, 0, 5);
  EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", DecodeDateTime(DateTimeAddSeconds(morning, -10))),
            "2015-03-12 23:59:55.000");
  // The step is 366 days because 29 February 2016 lies inside it; 365 would end on 12 March.
  EXPECT_EQ(FormatLocalTime("yyyy-MM-dd hh:nn:ss", DecodeDateTime(DateTimeAddSeconds(morning, 366LL * 86400))),
            "2016-03-13 00:00:05");
  // Exact equality: adding nothing must not disturb even the last bit of the value.
  EXPECT_EQ(DateTimeAddSeconds(morning, 0), morning);
}

TEST(TrimBlanks, RemovesEverythingUpToTheBlankAtBothEnds) {
  // The length of 11 is needed because the literal holds a zero byte, at which a string built
  // without it would stop. The blank between "ab" and "c" is inside the text and stays.
  EXPECT_EQ(TrimBlanks(std::string("\x01 \0ab c\t\r\n ", 11)), "ab c");
  EXPECT_EQ(TrimBlanks("abc"), "abc");
  EXPECT_EQ(TrimBlanks(" \t "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0");  // bytes above 0x7F are text, not blanks
}

TEST(UpperCaseAscii, ChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCaseAscii("abc xyz-ABC_09"), "ABC XYZ-ABC_09");
  // 0xE9 is a letter in Latin-1, which an upper-casing that follows the locale could change to
  // 0xC9.
  EXPECT_EQ(UpperCaseAscii("\xE9t\xE9"), "\xE9T\xE9");
}

// Leading spaces are allowed, but not tabs or trailing blanks, and a sign goes before the
// hexadecimal prefix: "-$10" is -16. Hexadecimal text is read as a 32-bit pattern, so "$FFFFFFFF"
// is -1 and "$80000000" is INT32_MIN, while decimal 2147483648 overflows and is refused. The limit
// is on the value and not on the number of digits, as the row with fourteen leading zeros shows.
TEST(TryParseInt32, Table) {
  struct TCase {
    std::string text;
    bool valid;
    std::int32_t value;
  };
  const TCase cases[] = {
      {"44", true, 44},
      {"   44", true, 44},
      {"0", true, 0},
      {"00012", true, 12},
      {"-5", true, -5},
      {"+7", true, 7},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"0x2C", true, 44},
      {"0X2c", true, 44},
      {"$2C", true, 44},
      {"x2C", true, 44},
      {"X2c", true, 44},
      {"-$10", true, -16},
      {"  $7fffffff", true, INT32_MAX},
      {"$80000000", true, INT32_MIN},
      {"$FFFFFFFF", true, -1},
      {"0x000000000000001", true, 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"44 ", false, 0},
      {"\t44", false, 0},
      {"- 4", false, 0},
      {"4 4", false, 0},
      {"abc", false, 0},
      {"1e3", false, 0},
      {"$G", false, 0},
      {"0x-1", false, 0},
  };
  for (const auto& row : cases) {
    // A marker that no row expects as its result: a refused text must leave the caller's variable
    // untouched.
    std::int32_t value = 12345;
    EXPECT_EQ(TryParseInt32(row.text, value), row.valid) << "'" << row.text << "'";
    EXPECT_EQ(value, row.valid ? row.value : 12345) << "'" << row.text << "'";
  }
}

// The bound itself is excluded, and a bound of zero or less gives 0 instead of failing.
TEST(RandomInt, StaysInRange) {
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomInt(-3), 0);
  EXPECT_EQ(RandomInt(1), 0);
  std::set<std::int32_t> seen;
  for (int draw = 0; draw < 4000; ++draw) {
    std::int32_t value = RandomInt(256);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 256);
    seen.insert(value);
  }
  // With even draws, a given value is missed 4000 times running with a chance of (255/256)^4000,
  // so some value of the 256 is missing in about 4 of 100000 runs.
  EXPECT_EQ(seen.size(), 256u);
}

TEST(RandomDigits, GivesThatManyDecimalDigits) {
  EXPECT_EQ(RandomDigits(0), "");
  EXPECT_EQ(RandomDigits(-5), "");
  std::string digits = RandomDigits(2000);
  ASSERT_EQ(digits.size(), 2000u);
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
  for (char digit = '0'; digit <= '9'; ++digit) EXPECT_NE(digits.find(digit), std::string::npos) << digit;
}

// All zeros stand for a text that was not eight characters long.
struct TParsedDate {
  int year = 0, month = 0, day = 0;
};

// Uses EXPECT checks because GoogleTest's ASSERT macros return without a value and so do not
// compile in a function that returns one.
TParsedDate ParseDateText(const std::string& text) {
  TParsedDate date;
  EXPECT_EQ(text.size(), 8u) << text;
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
  // Leaves before the cuts below, since std::stoi throws on the empty pieces a shorter text would
  // give.
  if (text.size() != 8) return date;
  date.year = std::stoi(text.substr(0, 4));
  date.month = std::stoi(text.substr(4, 2));
  date.day = std::stoi(text.substr(6, 2));
  TLocalTime time;
  time.year = date.year;
  time.month = date.month;
  time.day = date.day;
  double value = 0;
  // Proves that the day exists in its month. With a span of 1000 the year can lie centuries before
  // 1901, so the encoder has to take dates that TextToDateTime turns down.
  EXPECT_TRUE(TryEncodeDateTime(time, value)) << text;
  return date;
}

TEST(RandomDateText, SpanRules) {
  const int currentYear = ReadLocalClock().year;
  struct TCase {
    std::int32_t span;
    int expectedSpan;
  };
  // The span counts the current year, so 1 allows that year alone and 5 reaches back four years.
  // Zero and negative spans count as 100, and larger ones are held to 1000.
  const TCase cases[] = {{1, 1}, {0, 100}, {-7, 100}, {5, 5}, {1000, 1000}, {5000, 1000}};
  for (const auto& row : cases) {
    int oldest = currentYear;
    std::set<int> months;
    for (int draw = 0; draw < 3000; ++draw) {
      TParsedDate date = ParseDateText(RandomDateText(row.span));
      ASSERT_LE(date.year, currentYear);
      ASSERT_GT(date.year, currentYear - row.expectedSpan) << "span " << row.span;
      // February stops at 27. The other months are only required to give real dates, which
      // ParseDateText has checked.
      if (date.month == 2) {
        ASSERT_LE(date.day, 27);
      }
      // Kept for the check after the draws, which wants the oldest year at least three quarters of
      // the way back: for a span of 100, 99 * 3 / 4 is 74 years, and for a span of 5 it is 3.
      oldest = std::min(oldest, date.year);
      months.insert(date.month);
    }
    EXPECT_EQ(months.size(), 12u);
    // The whole span is drawn from, not only its recent end.
    EXPECT_LE(oldest, currentYear - (row.expectedSpan - 1) * 3 / 4) << "span " << row.span;
  }
}

// Each field starts at 1, so midnight and full hours or minutes do not occur.
TEST(RandomTimeText, NeverDrawsZeroFields) {
  std::set<int> hours;
  for (int draw = 0; draw < 3000; ++draw) {
    std::string text = RandomTimeText();
    ASSERT_EQ(text.size(), 6u);
    ASSERT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    int hour = std::stoi(text.substr(0, 2));
    int minute = std::stoi(text.substr(2, 2));
    int second = std::stoi(text.substr(4, 2));
    ASSERT_GE(hour, 1);
    ASSERT_LE(hour, 23);
    ASSERT_GE(minute, 1);
    ASSERT_LE(minute, 59);
    ASSERT_GE(second, 1);
    ASSERT_LE(second, 59);
    hours.insert(hour);
  }
  // The hours 1 to 23 must all turn up, which shows that the upper end is reached too.
  EXPECT_EQ(hours.size(), 23u);
}

}  // namespace
