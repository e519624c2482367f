// Windows' own text for an error code, for the messages of the platform layer.
#pragma once

#include <string>

// The system's message for an error code (GetLastError), without the line end.
std::string SystemErrorText(unsigned long errorCode);
