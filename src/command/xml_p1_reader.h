// Reader of the first command document: patient, study, series and image attributes.
#pragma once

#include <string>

// Fills ConvertData from the document (8-bit text in the process code page) and may
// switch DebugConvert on. An empty text reads the sample document instead. True
// when the document was parsed and read; the log lines tell the outcome.
bool InitXMLP1Info(const std::string& text);
