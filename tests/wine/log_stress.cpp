// Writes numbered lines through the converter's own log writer, as many converter
// processes do at once: log_stress.exe EXE_FOLDER TAG COUNT. The lines go to the
// day file of "Tavrune.log" under EXE_FOLDER, guarded by the shared log lock.
#include <cstdlib>
#include <string>

#include "util/define_types.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ExePath = std::string(argv[1]) + "\\";
  LogFileName = "Tavrune.log";
  LogLevel = 44;
  const int count = std::atoi(argv[3]);
  // Long lines make a torn write easy to see.
  const std::string padding(200, '=');
  for (int line = 0; line < count; ++line)
    WriteLog(44, "I", std::string(argv[2]) + " " + std::to_string(line) + " " + padding + " end");
  return 0;
}
