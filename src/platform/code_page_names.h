// Names and arguments between UTF-8, which callers and manifests are written
// in, and the process code page, which the converter reads its documents in.
#pragma once

#include <string>
#include <vector>

// A path written in UTF-8 in a form the process code page holds that names the
// same file or folder, or a new file in the same folder; empty when there is
// none. In order:
// - POSIX, whose file names are bytes: the path as written when something is
//   there under it;
// - the path in the code page, when the code page holds every character;
// - Windows: the system's short name of the file, or of its folder followed by
//   the file's name, when the code page holds that (volumes may have no short
//   names);
// - POSIX: the path as written when its folder is there (a new file keeps the
//   name it was given).
std::string PathInCodePage(const std::string& utf8Path);

// The program's arguments after its name, in UTF-8: on Windows from the wide
// command line, since the 8-bit one has already lost every character the code
// page lacks; on POSIX the bytes given, read in the process code page.
std::vector<std::string> ProgramArgumentsUtf8(int argc, char** argv);
