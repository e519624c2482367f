#pragma once

#include <cstdint>
#include <string>

// Appends one line "YYYY-MM-DD hh:nn:ss | letter | text" (CR LF) to the day file
// ExePath + "Logs/YYYY/YYYYMM/YYYYMMDD/" + LogFileName. Never throws.
void WriteLog(std::int32_t level, const std::string& letter, const std::string& text);
