// Globals and services shared by every module: the log writer's state, the
// parameter cipher and the small text and date/time helpers.
#pragma once

#include <cstdint>
#include <string>

#include "util/date_time.h"
#include "util/log_writer.h"
#include "util/param_cipher.h"
#include "util/random_source.h"
#include "util/text_helpers.h"

// Set by the entry routine before the first log line; read by WriteLog.
extern std::string ExeFileName;  // file name of the executable, no folder
extern std::string ExePath;      // folder of the executable, ending in "/"
extern std::string LogFileName;  // ExeFileName with the extension ".log"
extern std::string IniFileName;  // ExePath + ExeFileName with the extension ".ini"
extern int32_t LogLevel;         // lines above this level are not written; starts at 10
