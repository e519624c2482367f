// What a caller and the converter agree on: the ladder of exit codes the
// converter ends with, and the placeholder that names the output file after the
// SOP instance UID. The converter and the batch both take them from here.
#pragma once

#include <string>
#include <string_view>

// The ladder of exit codes; the converter ends with the last one stored.
enum TExitCode : int {
  ExitStarted = 9999,
  ExitInitialised = 9000,
  ExitParametersTaken = 8000,
  ExitFirstDocumentRead = 7000,
  ExitSecondDocumentRead = 6000,
  ExitConverting = 2000,
  ExitConverted = 1000,  // a complete file is on disk
  ExitConversionFailed = 1999,
  ExitException = 9998,
};

inline constexpr std::string_view ImageInstanceUidPlaceholder = "%ImageInstanceUID%";

// Whether the path holds the placeholder, in any letter case.
bool HasImageInstanceUidPlaceholder(const std::string& path);
