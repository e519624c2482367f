/*
 * Gives the shared names and log level their starting values.
 */
#include "util/define_types.h"

std::string ExeFileName;
std::string ExePath;
std::string LogFileName;
std::string IniFileName;
int32_t LogLevel = 10;
