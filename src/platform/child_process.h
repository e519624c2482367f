// Child processes for the batch converter: started detached from the terminal's
// interrupt (a Ctrl-C stops the batch from taking new rows, not the conversions
// under way) and, where the system offers it, ended when their parent dies, so
// a killed batch leaves no conversion running that its report never hears of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TChildExit {
  std::int64_t id = -1;  // as StartChild returned it; -1 when no child was left
  int status = -1;       // the exit status, or 128 + the signal that ended it
};

// Starts program with the arguments (argv[1]...), its standard streams on the
// null device. Returns the child's id, or -1 when it could not be started.
std::int64_t StartChild(const std::string& program, const std::vector<std::string>& arguments);

// Waits for any started child to end. Returns early with id -1 when an
// interrupt arrives while waiting (see CatchInterrupt) or no child is left.
TChildExit WaitForChild();

// From now on Ctrl-C (SIGINT, SIGTERM; console break on Windows) only sets a
// flag that Interrupted() reports; a second one ends the process at once.
void CatchInterrupt();
bool Interrupted();

// True when the standard error stream is a terminal.
bool StandardErrorIsTerminal();
