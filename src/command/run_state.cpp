#include "command/run_state.h"

bool DebugConvert = false;
bool DebugOutput = false;
std::string ESFileName;
std::string ESFileType;
std::string OutputFile;
bool DeleteESFile = false;
