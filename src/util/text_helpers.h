#pragma once

#include <cstdint>
#include <string>

// UpperCaseAscii and LowerCaseAscii live in the platform layer, which the picture
// classes share.
#include "platform/ascii_text.h"

bool TextToBool(const std::string& text, bool defaultValue);
double TextToDateTime(const std::string& dateText, const std::string& timeText);
double DateTimeAddSeconds(double value, std::int64_t seconds);
std::string RandomDigits(std::int32_t count);
std::string RandomDateText(std::int32_t yearSpan);
std::string RandomTimeText();

// Removes every character up to and including the blank (0x00..0x20) at both ends.
std::string TrimBlanks(const std::string& text);
// Reads a 32-bit signed integer the way the platform's conversion does: leading
// spaces, an optional sign, decimal digits, or hexadecimal after "$", "x" or "0x".
// Anything else (trailing blanks, overflow) gives false.
bool TryParseInt32(const std::string& text, std::int32_t& value);
