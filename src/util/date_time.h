#pragma once

#include <cstdint>
#include <string>

#include "platform/local_clock.h"

// Broken-down local time, as read from the clock or decoded from a date-time value.
// The platform's clock reading already holds exactly the fields the formats need.
using TLocalTime = TClockReading;

TLocalTime ReadLocalClock();

// Formats with the letters yyyy MM dd hh nn ss zzz; every other character is copied.
// Example: "yyyyMMdd_hhnnss_zzz" -> "20261214_081530_123".
std::string FormatLocalTime(const std::string& pattern, const TLocalTime& time);

// Date-time values are days since 30 December 1899 00:00 (local time), the fraction
// being the time of day.
bool TryEncodeDateTime(const TLocalTime& time, double& value);  // false for invalid fields
TLocalTime DecodeDateTime(double value);                        // rounds to the millisecond
