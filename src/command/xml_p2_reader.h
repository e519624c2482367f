// Reader of the second command document: source file, its type and the output file.
#pragma once

#include <string>

// Stores OutputFile, ESFileName, ESFileType and DeleteESFile from the document
// (8-bit text in the process code page). True when the document was parsed and its
// "EXESIN" element read, also when its Type asks for nothing; the log lines tell
// the outcome.
bool InitXMLP2Info(const std::string& text);
