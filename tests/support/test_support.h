// Helpers shared by the tests: temporary folders, files and child processes.
#pragma once

#include <cstdint>
#include <filesystem>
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
std::string ReadFileText(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

struct ProcessResult {
  int exitStatus = -1;  // exit status, or -1 when the process did not exit normally
  std::string output;   // standard output and standard error together
};

// Runs a program with arguments (no shell) in a working folder, waits for it.
ProcessResult RunProcess(const std::vector<std::string>& command,
                         const std::filesystem::path& workingFolder = {});

// Runs a shell command line; for the independent tools (dcmdump, python3...).
ProcessResult RunShell(const std::string& commandLine);

}  // namespace testing_support
