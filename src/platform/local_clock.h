// The local wall clock of the system.
#pragma once

struct TClockReading {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local date and time now; all fields 0 when the clock cannot be read.
TClockReading ReadSystemLocalClock();
