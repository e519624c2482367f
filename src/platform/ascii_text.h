// Letter case of ASCII text: only the letters A-Z and a-z change, every other
// byte (those of an 8-bit code page above 0x7F included) stays as it is, so the
// result never depends on the process's locale.
#pragma once

#include <string>

std::string LowerCaseAscii(std::string text);
std::string UpperCaseAscii(std::string text);
