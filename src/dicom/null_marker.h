// The command documents' way of saying "leave this element out".
#pragma once

#include <string>
#include <string_view>

#include "util/text_helpers.h"

// True when the value means "leave the element out": "#NULL#" in any letter case.
inline bool IsNullMarker(std::string_view value) { return UpperCaseAscii(std::string(value)) == "#NULL#"; }
