// Runs a Windows program with the given arguments and prints its whole exit code
// as the last line, "exit code: N". Under Wine a Linux parent sees only the low 8
// bits of a Windows exit code; this launcher runs inside Wine and sees all of it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: exit_code_launcher PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  std::vector<std::string> command(argv + 1, argv + argc);
  testing_support::ProcessResult result = testing_support::RunProcess(command);
  std::fwrite(result.output.data(), 1, result.output.size(), stdout);
  std::printf("exit code: %u\n", static_cast<unsigned>(result.exitStatus));
  return 0;
}
