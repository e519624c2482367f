// Process-wide services that the entry routine needs from the operating system.
#pragma once

#include <string>

// Full path of the running executable.
std::string ExecutableFilePath();

// The converter runs unattended: there are no error dialogs to suppress and no
// component model to start on this platform, so these keep the entry routine's
// shape and do nothing.
void SuppressErrorDialogs();
void InitializeComponentModel();
void UninitializeComponentModel();

// Takes the 8-bit code page and the other conventions from the process locale.
void AdoptProcessLocale();

// A console whose reader has gone never ends the run: console writes then fail
// silently instead of stopping the process.
void IgnoreBrokenConsole();

// Writes one line to standard output; a failure is ignored.
void WriteConsoleLine(const std::string& text);
