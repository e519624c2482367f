// The sample first command document, read when the caller gives none.
#pragma once

#include <string>

// A complete first command document with made-up patient data, freshly drawn on
// every call (the generator is reseeded from the clock). 8-bit text in the process
// code page, one line without blanks between the elements.
std::string BuildSampleP1Xml();

// "M" or "F" with even odds.
std::string RandomSexText();
