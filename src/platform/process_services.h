// Process-wide services that the entry routine needs from the operating system.
#pragma once

#include <cstdint>
#include <string>

// Full path of the running executable, in the form the file services of this
// layer take. On Windows that is the ANSI code page, each character the code page
// lacks given as "?"; paths that start with the executable's folder in that form
// still reach the folder, whatever its real name.
std::string ExecutableFilePath();

// The converter runs unattended: no system dialog may ever wait for a user.
void SuppressErrorDialogs();
// The XML documents are read without a component model, so these keep the entry
// routine's shape and do nothing.
void InitializeComponentModel();
void UninitializeComponentModel();

// Takes the 8-bit code page and the other conventions from the process locale.
void AdoptProcessLocale();

// A console whose reader has gone never ends the run: console writes then fail
// silently instead of stopping the process.
void IgnoreBrokenConsole();

// Writes one line to standard output; nothing when the process has no console,
// and a failure is ignored.
void WriteConsoleLine(const std::string& text);

// The status the process ends with for a ladder code: the whole code where the
// system keeps it, its low 8 bits on POSIX.
int ProcessExitStatus(int ladderCode);

// Identifies the running process, for seeding.
std::uint32_t CurrentProcessId();
