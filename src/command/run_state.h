// The run state: process-wide values that the entry routine sets to their start
// values (InitRunState) before anything reads them. The command readers fill the
// source and output values and DebugConvert; the settings file and the switches
// fill the rest.
#pragma once

#include <cstdint>
#include <string>

extern std::string P1Param;         // first command parameter, encoded
extern std::string P2Param;         // second command parameter, encoded
extern bool DebugConvert;           // diagnostic conversion mode
extern bool DebugOutput;            // echo decoded documents to log and console
extern std::string ESFileName;      // source file
extern std::string ESFileType;      // type number of the source, as text
extern std::string OutputFile;      // DICOM file to write; may hold "%ImageInstanceUID%"
extern bool DeleteESFile;           // delete the source after a successful conversion
extern std::int32_t VideoWidth;     // columns recorded for a video source
extern std::int32_t VideoHeight;    // rows recorded for a video source
extern std::int32_t WriteYBRColor;  // 1: pictures recorded as YBR_FULL_422, else RGB

// Sets every run-state value, and the parameter cipher's key, to its start value.
// The DICOM writer's options have their own InitWriterSettings.
void InitRunState();
