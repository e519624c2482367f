// Which output paths the writer may replace. A DICOM file never takes the place
// of the conversion's own source, of a folder, a FIFO or a device, and a SOP
// instance UID put into the file name never leads out of its folder.
#pragma once

#include <string>

// The refusal line for writing path, or empty when it may be written: path is the
// source file itself (however spelled or linked) or names something other than a
// regular file or a symbolic link.
std::string OutputPathRefusal(const std::string& path, const std::string& sourceFileName);

// The refusal line for putting uid where templatePath holds "%ImageInstanceUID%",
// or empty: a path separator in the UID, or a "." or ".." element made from it.
std::string PlaceholderRefusal(const std::string& templatePath, const std::string& uid);

// Before a plain output path is written, a file or link left there by an earlier
// run goes, so that a failed run leaves nothing at the path. Logs the refusal at
// level 10 and gives false when the path must not be written.
bool ClearOutputPath(const std::string& path, const std::string& sourceFileName);
