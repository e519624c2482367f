/*
 * Splits the system's real-time clock into local calendar fields; if reading the clock or
 * converting it fails, the result is returned with no field assigned here.
 */
#include "platform/local_clock.h"

#include <ctime>

TClockReading ReadSystemLocalClock() {
  TClockReading result;
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return result;
  struct tm fields;
  if (localtime_r(&now.tv_sec, &fields) == nullptr) return result;
  // tm counts years from 1900 and months from 0.
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;  // a leap second is not a time of ours
  result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return result;
}
