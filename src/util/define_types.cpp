#include "util/define_types.h"

std::string ExeFileName;
std::string ExePath;
std::string LogFileName;
std::string IniFileName;
int32_t LogLevel = 10;
// Opened by the entry routine; until then every log line is dropped.
TNamedMutex LogMutex;
