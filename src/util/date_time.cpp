/*
 * Converts local time between calendar fields, day-count values and text. Encoding checks the
 * fields, counts the days of the date and adds the time as a fraction of a day; decoding rounds to
 * whole milliseconds and takes the same steps backwards. Both day routines count from 1 January
 * 1970, and epochDays shifts that count to the 1899 epoch of the values. Formatting stands apart:
 * it replaces letter groups with padded fields and does not check them.
 */
#include "util/date_time.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/local_clock.h"

namespace {

constexpr std::int64_t millisecondsPerDay = 86400000;

// Days since 1 January 1970 of a proleptic Gregorian date; exact for every year.
constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years as well: year -1 gives era -1 and yearOfEra 399, where plain
  // division would give era 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // The month term is the number of days before a month counted from March: 0 for March, 31 for
  // April, 61 for May.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1
  // January 1970.
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, TLocalTime& time) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
  // 146096 - 100 + 4 - 1 = 145999, which gives year 399; without the last term it would give 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month term above: day 30 gives 0 (March) and day 31 gives 1 (April).
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  time.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  time.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  time.year = static_cast<int>(yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0));
}

// Fixed at compile time so that date values are right even during static initialisation.
constexpr std::int64_t epochDays = DaysFromCivil(1899, 12, 30);
static_assert(epochDays == -25569);

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, because it indexes the table.
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

void AppendPadded(std::string& text, int value, int width) {
  // The sign is kept out of the padding, so -5 at width 2 becomes -05. A number wider than the
  // width is not cut.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) text += '-';
  if (static_cast<int>(digits.size()) < width) text.append(width - digits.size(), '0');
  text += digits;
}

}  // namespace

TLocalTime ReadLocalClock() { return ReadSystemLocalClock(); }

std::string FormatLocalTime(const std::string& pattern, const TLocalTime& time) {
  std::string text;
  std::size_t position = 0;
  while (position < pattern.size()) {
    // Groups are matched by exact case, MM being the month and nn the minute. A group cut short by
    // the end of the pattern does not match and is copied letter by letter.
    if (pattern.compare(position, 4, "yyyy") == 0) {
      AppendPadded(text, time.year, 4);
      position += 4;
    } else if (pattern.compare(position, 3, "zzz") == 0) {
      AppendPadded(text, time.millisecond, 3);
      position += 3;
    } else if (pattern.compare(position, 2, "MM") == 0) {
      AppendPadded(text, time.month, 2);
      position += 2;
    } else if (pattern.compare(position, 2, "dd") == 0) {
      AppendPadded(text, time.day, 2);
      position += 2;
    } else if (pattern.compare(position, 2, "hh") == 0) {
      AppendPadded(text, time.hour, 2);
      position += 2;
    } else if (pattern.compare(position, 2, "nn") == 0) {
      AppendPadded(text, time.minute, 2);
      position += 2;
    } else if (pattern.compare(position, 2, "ss") == 0) {
      AppendPadded(text, time.second, 2);
      position += 2;
    } else {
      text += pattern[position++];
    }
  }
  return text;
}

// Values grow linearly with time on both sides of the epoch (a day before it is -1.0
// at midnight, -0.75 at 06:00), so adding seconds is plain arithmetic everywhere.
bool TryEncodeDateTime(const TLocalTime& time, double& value) {
  if (time.year < 1 || time.year > 9999 || time.month < 1 || time.month > 12) return false;
  // Relies on the month test above; value is left untouched on every refusal.
  if (time.day < 1 || time.day > DaysInMonth(time.year, time.month)) return false;
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) return false;
  if (time.second < 0 || time.second > 59 || time.millisecond < 0 || time.millisecond > 999) return false;
  const std::int64_t days = DaysFromCivil(time.year, time.month, time.day) - epochDays;
  const std::int64_t milliseconds =
      ((static_cast<std::int64_t>(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond;
  // 1 January 1900 at 06:00 is day 2 plus 21600000 / 86400000, so 2.25.
  value = static_cast<double>(days) + static_cast<double>(milliseconds) / millisecondsPerDay;
  return true;
}

TLocalTime DecodeDateTime(double value) {
  TLocalTime result;
  // Outside the years 1 to 9999 (or not a number) there is no date to give.
  if (!(value > -693595.0 && value < 2958467.0)) return result;
  // Rounding before the split lets a time just short of midnight carry into the next day instead
  // of yielding 1000 milliseconds.
  const std::int64_t total = std::llround(value * static_cast<double>(millisecondsPerDay));
  std::int64_t days = total / millisecondsPerDay;
  std::int64_t inDay = total % millisecondsPerDay;
  // Division truncates towards zero, so -0.75 gives day 0 and -64800000 ms; the correction makes
  // it day -1 and 21600000 ms, which is 06:00 on 29 December 1899.
  if (inDay < 0) {
    inDay += millisecondsPerDay;
    --days;
  }
  CivilFromDays(days + epochDays, result);
  result.millisecond = static_cast<int>(inDay % 1000);
  result.second = static_cast<int>(inDay / 1000 % 60);
  result.minute = static_cast<int>(inDay / 60000 % 60);
  result.hour = static_cast<int>(inDay / 3600000);
  return result;
}
