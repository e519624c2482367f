// Helpers shared by the tests: temporary folders, files and child processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
// The parts one after another, for byte streams built piece by piece.
std::vector<std::uint8_t> JoinBytes(std::initializer_list<std::vector<std::uint8_t>> parts);
std::string ReadFileText(const std::filesystem::path& path);
// Every log file below folder/Logs, one after another; empty without logs.
std::string ReadLogs(const std::filesystem::path& folder);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

struct ProcessResult {
  int exitStatus = -1;  // exit status, or -1 when the process did not exit normally
  std::string output;   // standard output and standard error together
};

// POSIX only: runs work(index) for index 0 .. count - 1, each in a child process
// of its own, all at once, and expects every child to end with status 0 (a
// child whose work raises ends with 1).
void RunInChildProcesses(int count, const std::function<void(int index)>& work);

// Caps the size of files this process may write, and ignores the signal that a
// write beyond the cap would raise, for the life of the object: a write failure
// at an exact byte, for the code under test to meet.
class FileSizeCap {
 public:
  explicit FileSizeCap(std::uint64_t bytes);
  ~FileSizeCap();
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;
  bool Applied() const { return applied_; }

 private:
  std::uint64_t savedCurrent_ = 0;
  void (*previousHandler_)(int) = nullptr;
  bool applied_ = false;
};

// Runs a program with arguments (no shell) in a working folder, waits for it.
ProcessResult RunProcess(const std::vector<std::string>& command,
                         const std::filesystem::path& workingFolder = {});

// In a child process made by fork (POSIX): moves into the working folder (when
// one is given) and becomes the program; exits with 127 when it cannot.
[[noreturn]] void ExecInFolder(const std::vector<std::string>& command, const std::filesystem::path& workingFolder);

// Runs a shell command line; for the independent tools (dcmdump, python3...).
ProcessResult RunShell(const std::string& commandLine);

}  // namespace testing_support
