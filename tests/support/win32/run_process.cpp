/*
 * Starts a program with its output and error joined in one pipe, reads that pipe to its end, then
 * waits for the process and takes its exit code. Windows passes a single command line, so the
 * arguments are quoted one by one and joined with spaces. RunShell uses the same path with
 * cmd.exe.
 */
#include <windows.h>

#include <stdexcept>

#include "support/test_support.h"

namespace testing_support {

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::string QuoteArgument(const std::string& argument) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char character : argument) {
    if (character == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: one backslash and a quote become three
    // backslashes and a quote, while a backslash before a letter stays single.
    quoted.append(character == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += character;
  }
  // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
  // escape that quote.
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& command, const std::filesystem::path& workingFolder) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
  // The child inherits the write end only; the read end stays with the parent.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine;
  for (const auto& argument : command) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += QuoteArgument(argument);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  std::string folder = workingFolder.string();
  BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  // The pipe reports its end only once every write end is closed, this copy included.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    throw std::runtime_error("CreateProcess failed for " + commandLine);
  }
  ProcessResult result;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.output.append(buffer, got);
  CloseHandle(readEnd);
  // Until the process has ended, GetExitCodeProcess would give STILL_ACTIVE instead of its exit
  // code.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  result.exitStatus = static_cast<int>(exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

ProcessResult RunShell(const std::string& commandLine) { return RunProcess({"cmd.exe", "/c", commandLine}); }

}  // namespace testing_support
