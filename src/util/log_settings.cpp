/*
 * Storage for the log settings; names start empty until set.
 */
#include "util/log_settings.h"

std::string ExeFileName;
std::string ExePath;
std::string LogFileName;
std::string IniFileName;
std::int32_t LogLevel = 10;
