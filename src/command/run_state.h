// Run-state values that the command readers fill or read. The entry routine sets
// them to their start values before any reader runs.
#pragma once

#include <string>

extern bool DebugConvert;        // diagnostic conversion mode
extern bool DebugOutput;         // echo decoded documents to log and console
extern std::string ESFileName;   // source file
extern std::string ESFileType;   // type number of the source, as text
extern std::string OutputFile;   // DICOM file to write; may hold "%ImageInstanceUID%"
extern bool DeleteESFile;        // delete the source after a successful conversion
