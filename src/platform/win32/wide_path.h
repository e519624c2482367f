// Paths between the code above the platform layer and the wide Windows file
// functions. The code above holds a path as 8-bit text in the ANSI code page, as
// the command documents give it. The executable's own folder can hold characters
// that code page lacks: it is handed up with each of them as "?", which no real
// path holds, and a path that starts with the folder in that form is given the
// folder's real name again here, so the files beside the executable are found
// wherever it is installed.
#pragma once

#include <string>
#include <string_view>

// Takes the executable's folder as the system names it and gives its 8-bit form.
// Called once, before any other thread runs; an empty folder forgets the one
// taken before.
std::string AdoptExecutableFolder(std::wstring_view folder);

// The name for the wide file functions: the leading folders that are the
// executable's folder in its 8-bit form become their real names, the rest is read
// in the ANSI code page as the "A" functions read it.
std::wstring WidePath(std::string_view path);

// A name in the ANSI code page widened as the "A" functions widen it.
std::wstring WidenName(std::string_view name);
// A wide name in the ANSI code page, each character it lacks as "?".
std::string NarrowName(std::wstring_view name);
