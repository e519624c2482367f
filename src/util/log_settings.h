// Where and how much the log writer writes: set by the entry routine before the
// first log line (LogLevel also by the settings file) and read by WriteLog.
#pragma once

#include <cstdint>
#include <string>

extern std::string ExeFileName;  // file name of the executable, no folder
extern std::string ExePath;      // folder of the executable, ending in "/"
extern std::string LogFileName;  // ExeFileName with the extension ".log"
extern std::string IniFileName;  // ExePath + ExeFileName with the extension ".ini"
extern std::int32_t LogLevel;    // lines above this level are not written; starts at 10
