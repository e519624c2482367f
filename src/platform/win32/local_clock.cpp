/*
 * Copies the system's local time, with any daylight saving applied, field by field into a
 * TClockReading, down to milliseconds.
 */
#include "platform/local_clock.h"

#include <windows.h>

TClockReading ReadSystemLocalClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  TClockReading result;
  result.year = now.wYear;
  result.month = now.wMonth;
  result.day = now.wDay;
  result.hour = now.wHour;
  result.minute = now.wMinute;
  result.second = now.wSecond;
  result.millisecond = now.wMilliseconds;
  return result;
}
