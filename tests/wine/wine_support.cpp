/*
 * Starts Windows programs under Wine and hands their output and exit codes back to the tests. Each
 * folder object holds its own copy of Tavrune.exe, beside which the settings are written and the
 * logs are read. Run goes through a launcher that prints the exit code, because the status of a
 * Linux process keeps only its low 8 bits.
 */
#include "wine/wine_support.h"

#include <cstdlib>
#include <stdexcept>

namespace wine {

namespace {

// The child processes are started without a search of PATH.
std::string WineCommand() { return "/usr/bin/wine"; }

}  // namespace

std::filesystem::path WindowsBuild() {
  const char* folder = std::getenv("TAVRUNE_WINDOWS_BUILD");
  if (folder == nullptr || *folder == '\0') throw std::runtime_error("TAVRUNE_WINDOWS_BUILD is not set");
  return std::filesystem::absolute(folder);
}

// A relative path is resolved against the current directory first, so /tmp/a/eye.jpg becomes
// Z:\tmp\a\eye.jpg.
std::string WindowsPath(const std::filesystem::path& linuxPath) {
  std::string path = std::filesystem::absolute(linuxPath).string();
  for (char& character : path)
    if (character == '/') character = '\\';
  return "Z:" + path;
}

// Throws when the build folder is not set or holds no Tavrune.exe.
TWineFolder::TWineFolder() { std::filesystem::copy_file(WindowsBuild() / "Tavrune.exe", folder_ / "Tavrune.exe"); }

void TWineFolder::WriteSettings(const std::vector<std::string>& lines) const {
  std::string body;
  for (const auto& line : lines) body += line + "\r\n";
  testing_support::WriteFileText(folder_ / "Tavrune.ini", body);
}

TWineRun TWineFolder::Run(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{WineCommand(), (WindowsBuild() / "exit_code_launcher.exe").string(),
                                   WindowsFolder() + "Tavrune.exe"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  testing_support::ProcessResult result = testing_support::RunProcess(command, folder_.path());
  TWineRun run;
  const std::string marker = "exit code: ";
  // The last marker counts, as the program may print the same words itself: "done, exit code:
  // 1999" gives the output "done, " and the code 1999.
  std::size_t at = result.output.rfind(marker);
  run.output = result.output.substr(0, at == std::string::npos ? result.output.size() : at);
  // Otherwise reported stays false and exitCode 0, so check reported before trusting a zero.
  if (result.exitStatus == 0 && at != std::string::npos) {
    run.reported = true;
    run.exitCode = std::stoul(result.output.substr(at + marker.size()));
  }
  return run;
}

std::string TWineFolder::LaunchCommand(const std::vector<std::string>& arguments) const {
  // Single quotes keep the shell from touching backslashes and blanks; no argument may hold a
  // single quote.
  std::string command = "cd '" + folder_.path().string() + "' && wine '" + (folder_ / "Tavrune.exe").string() + "'";
  for (const auto& argument : arguments) command += " '" + argument + "'";
  return command;
}

std::string TWineFolder::LogText() const {
  return testing_support::ReadLogs(folder_.path());
}

testing_support::ProcessResult RunWindowsProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{WineCommand(), (WindowsBuild() / (program + ".exe")).string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testing_support::RunProcess(command);
}

}  // namespace wine
