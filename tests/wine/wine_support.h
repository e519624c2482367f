// Runs the Windows build's Tavrune.exe under Wine from a temporary folder of its
// own, with documents made by the Linux caller-side tool. The folder of the
// Windows build comes from the environment variable TAVRUNE_WINDOWS_BUILD; Wine's
// prefix and server are the caller's (tools/test_windows.sh sets them up).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace wine {

std::filesystem::path WindowsBuild();

// The Windows form of a Linux path: Wine's drive Z: is the Linux root.
std::string WindowsPath(const std::filesystem::path& linuxPath);

struct TWineRun {
  bool reported = false;        // the launcher printed the exit code
  unsigned long exitCode = 0;   // the whole Windows exit code
  std::string output;           // the program's console output, the launcher's line removed
};

class TWineFolder {
 public:
  TWineFolder();

  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }
  // The executable's folder as Tavrune.exe sees it, ending in "\".
  std::string WindowsFolder() const { return WindowsPath(folder_.path()) + "\\"; }

  // Settings in Windows form, lines ended by carriage return and line feed.
  void WriteSettings(const std::vector<std::string>& lines) const;
  // Runs Tavrune.exe with the arguments through the exit code launcher.
  TWineRun Run(const std::vector<std::string>& arguments) const;
  // Starts Tavrune.exe without waiting: the command to give to a shell.
  std::string LaunchCommand(const std::vector<std::string>& arguments) const;
  std::string LogText() const;

 private:
  testing_support::TempDir folder_;
};

// Runs the Windows build's helper program PROGRAM.exe under Wine and waits.
testing_support::ProcessResult RunWindowsProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace wine
