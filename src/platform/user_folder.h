// Where a program keeps small files of its own for the account that runs it, on
// this host, when its own folder cannot be written.
#pragma once

#include <string>

// The account's folder for state kept across runs, ending with the path
// delimiter: $XDG_STATE_HOME, else $HOME/.local/state/ on POSIX; the folder
// %LOCALAPPDATA% names on Windows. Empty when the system names none, or names one that the 8-bit path
// form cannot spell. The folder may not exist yet.
std::string UserStateFolder();

// The host's name as the system reports it; empty when it cannot be had.
std::string HostName();
