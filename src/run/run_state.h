// Run-state values of the entry routine that only run control reads and writes.
#pragma once

#include <cstdint>
#include <string>

extern std::string P1Param;      // first command parameter, encoded
extern std::string P2Param;      // second command parameter, encoded
extern std::int32_t VideoWidth;  // columns recorded for a video source
extern std::int32_t VideoHeight; // rows recorded for a video source
extern std::int32_t WriteYBRColor;  // 1: pictures recorded as YBR_FULL_422, else RGB

// Sets every run-state value, the writer options included, to its start value.
void InitRunState();
