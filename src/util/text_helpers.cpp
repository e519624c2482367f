/*
 * Converts settings and date texts to values, and makes up random digits, dates and times. A date
 * and a time are first brought into one fixed layout, which ReadField then walks field by field
 * before TryEncodeDateTime judges the calendar. Text that cannot be read is answered with a plain
 * result, such as 0 or false, rather than an exception. The random texts draw on the program's one
 * generator through RandomInt, which seeds itself at first use.
 */
#include "util/text_helpers.h"

#include <cstdint>
#include <cstdio>

#include "util/date_time.h"
#include "util/random_source.h"

namespace {

bool IsDecimalDigit(char character) { return character >= '0' && character <= '9'; }

int HexDigitValue(char character) {
  if (IsDecimalDigit(character)) return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  return -1;
}

// A whole decimal number with an optional sign and nothing else around it.
bool TryParseDecimal(const std::string& text, std::int64_t& value) {
  std::size_t position = 0;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  if (position >= text.size()) return false;
  std::int64_t magnitude = 0;
  for (; position < text.size(); ++position) {
    if (!IsDecimalDigit(text[position])) return false;
    magnitude = magnitude * 10 + (text[position] - '0');
    // Testing after each digit also keeps the 64-bit product from overflowing, however long the
    // text is.
    if (magnitude > 1000000000000LL) return false;  // far beyond any date or time we read
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// Reads one field of exactly (or, with a minimum below the maximum, between) the given
// number of digits, followed by the separator or the end of the text.
bool ReadField(const std::string& text, std::size_t& position, std::size_t minimumDigits, std::size_t maximumDigits,
               char separator, int& value) {
  // The position moves past the digits and the separator, so successive calls continue where the
  // last one stopped.
  std::size_t start = position;
  value = 0;
  // Stops at the maximum, so a fifth digit in a year is left over and then fails the separator
  // test.
  while (position < text.size() && IsDecimalDigit(text[position]) && position - start < maximumDigits) {
    value = value * 10 + (text[position] - '0');
    ++position;
  }
  if (position - start < minimumDigits) return false;
  if (separator == '\0') return position == text.size();
  if (position >= text.size() || text[position] != separator) return false;
  ++position;
  return true;
}

// Reads "YYYY-M-D hh:nn:ss" (month and day with one or two digits); any other order of
// the date fields is refused rather than guessed.
bool TryReadDateTime(const std::string& text, double& value) {
  TLocalTime fields;
  std::size_t position = 0;
  if (!ReadField(text, position, 4, 4, '-', fields.year)) return false;
  if (!ReadField(text, position, 1, 2, '-', fields.month)) return false;
  if (!ReadField(text, position, 1, 2, ' ', fields.day)) return false;
  if (!ReadField(text, position, 2, 2, ':', fields.hour)) return false;
  if (!ReadField(text, position, 2, 2, ':', fields.minute)) return false;
  if (!ReadField(text, position, 2, 2, '\0', fields.second)) return false;
  // The fields are only known to be digits here; 30 February or hour 25 is refused by the encoder.
  return TryEncodeDateTime(fields, value);
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

// The default serves empty text only. Other text outside the four accepted words is false even
// when the default is true, and blanks are not trimmed, so " 1" is false.
bool TextToBool(const std::string& text, bool defaultValue) {
  if (text.empty()) return defaultValue;
  std::string upper = UpperCaseAscii(text);
  return upper == "1" || upper == "ON" || upper == "YES" || upper == "TRUE";
}

// A result of 0 stands for failure, but it is also the value of 30 December 1899 at midnight, so a
// caller cannot tell the two apart.
double TextToDateTime(const std::string& dateText, const std::string& timeText) {
  try {
    std::string date = TrimBlanks(dateText);
    std::string time;
    for (char character : TrimBlanks(timeText)) {
      // Dropping the colons brings 08:15:30 and 081530 to the same form.
      if (character != ':') time += character;
    }
    if (date.size() <= 7) return 0;

    // Fewer than five characters count as no time at all, so 0815 becomes midnight. Longer text is
    // cut to hhnnss, which drops a fraction such as .123.
    if (time.size() < 5) time = "000000";
    if (time.size() > 6) time.resize(6);
    std::int64_t timeNumber = 0;
    // The range test is on the whole number, so 126099 passes here and fails as a time
    // below. A five-character time becomes "hh:nn:s", which the reader refuses, so the
    // whole result is 0 rather than a guess at the missing digit.
    if (TryParseDecimal(time, timeNumber) && timeNumber >= 0 && timeNumber <= 235958) {
      time = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    } else {
      // A time that is not a number or lies out of range falls back to midnight and keeps the
      // date.
      time = "00:00:00";
    }

    for (char& character : date) {
      if (character == '/' || character == '\\' || character == '.') character = '-';
    }
    // Without separators the date must be digits in year, month, day order: 20240105 becomes
    // 2024-01-05. Both bounds are exclusive, and dates written with separators do not pass through
    // this test.
    if (date.find('-') == std::string::npos) {
      std::int64_t dateNumber = 0;
      if (!TryParseDecimal(date, dateNumber) || dateNumber <= 19010101 || dateNumber >= 29991231) return 0;
      date = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(date.size() - 2);
    }
    double value = 0;
    if (!TryReadDateTime(date + " " + time, value)) return 0;
    return value;
  } catch (...) {
    return 0;
  }
}

double DateTimeAddSeconds(double value, std::int64_t seconds) {
  // Negative seconds move back in time. 1.0 plus 43200 seconds is (86400 + 43200) / 86400 = 1.5;
  // the result is not rounded here, DecodeDateTime does that.
  return (value * 86400.0 + static_cast<double>(seconds)) / 86400.0;
}

std::string RandomDigits(std::int32_t count) {
  try {
    std::string digits;
    if (count <= 0) return digits;
    digits.reserve(static_cast<std::size_t>(count));
    // Each digit is drawn on its own, so the text can start with zeros and must be kept as text.
    for (std::int32_t index = 0; index < count; ++index) digits += static_cast<char>('0' + RandomInt(10));
    return digits;
  } catch (...) {
    return {};
  }
}

std::string RandomDateText(std::int32_t yearSpan) {
  // A span that is too large is cut to 1000, while zero or a negative one means 100.
  if (yearSpan > 1000) yearSpan = 1000;
  if (yearSpan < 1) yearSpan = 100;
  int month = RandomInt(12) + 1;
  int day;
  if (month == 2) {
    // February stops at day 27, which exists in every year, so the day can be drawn before the
    // year is known.
    day = RandomInt(27) + 1;
  } else if (month == 4 || month == 6 || month == 9 || month == 11) {
    day = RandomInt(30) + 1;
  } else {
    day = RandomInt(31) + 1;
  }
  int currentYear = ReadLocalClock().year;
  if (currentYear <= 0) currentYear = 2020;
  // The span includes the current year: with 100 in 2026 the years run from 1927 to 2026. Month
  // and day are not compared with today, so the date can lie ahead of it.
  int year = currentYear - RandomInt(yearSpan);
  return std::to_string(year) + TwoDigits(month) + TwoDigits(day);
}

std::string RandomTimeText() {
  // Hours run from 1 to 23 and minutes and seconds from 1 to 59, so no part is ever 00.
  int hour = RandomInt(23) + 1;
  int minute = RandomInt(59) + 1;
  int second = RandomInt(59) + 1;
  return TwoDigits(hour) + TwoDigits(minute) + TwoDigits(second);
}

std::string TrimBlanks(const std::string& text) {
  // Bytes are compared as unsigned, so those from 0x80 up are not taken for blanks. Text made of
  // blanks alone gives an empty result.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

// The value is written only on success, so a caller's preset survives a refusal.
bool TryParseInt32(const std::string& text, std::int32_t& value) {
  std::size_t position = 0;
  while (position < text.size() && text[position] == ' ') ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  if (position >= text.size()) return false;

  bool hexadecimal = false;
  // The sign comes before the prefix, so -$10 is -16. A leading zero without x stays decimal: 010
  // is 10.
  if (text[position] == '$' || text[position] == 'x' || text[position] == 'X') {
    hexadecimal = true;
    position += 1;
  } else if (text[position] == '0' && position + 1 < text.size() &&
             (text[position + 1] == 'x' || text[position + 1] == 'X')) {
    hexadecimal = true;
    position += 2;
  }
  // A prefix with no digits after it, such as 0x, is not a number.
  if (position >= text.size()) return false;

  std::uint64_t magnitude = 0;
  if (hexadecimal) {
    for (; position < text.size(); ++position) {
      int digit = HexDigitValue(text[position]);
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(digit);
      // Checked at each digit so that long input cannot wrap the 64-bit magnitude.
      if (magnitude > 0xFFFFFFFFULL) return false;
    }
    // Hexadecimal fills all 32 bits, so $FFFFFFFF is -1, as the platform reads it.
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation wraps by definition: -$1 becomes $FFFFFFFF, which is -1.
    if (negative) bits = 0U - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  for (; position < text.size(); ++position) {
    if (!IsDecimalDigit(text[position])) return false;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[position] - '0');
    // Lets 2147483648 through because it is the magnitude of the lowest negative number; the test
    // after the loop refuses it without a minus sign.
    if (magnitude > 2147483648ULL) return false;
  }
  if (!negative && magnitude > 2147483647ULL) return false;
  // Negated in 64 bits, since 2147483648 does not fit a positive 32-bit integer.
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}
