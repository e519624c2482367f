#include "util/log_writer.h"

#include <filesystem>
#include <system_error>

#include "platform/locked_file.h"
#include "util/define_types.h"

namespace {

constexpr int LogLockTimeoutMilliseconds = 1000;

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The lock on the log file keeps the lines of all instances whole and in order.
// Anyone who can read the file can hold that lock, so a lock not had within the
// wait does not cost the line: a single appending write still lands whole.
void AppendLine(const std::string& fileName, const std::string& line) {
  TLockedFile file;
  if (!file.Open(fileName, TLockedFileMode::Append)) return;
  file.Lock(LogLockTimeoutMilliseconds);
  file.Append(line);
}

}  // namespace

void WriteLog(int32_t level, const std::string& letter, const std::string& text) {
  if (level > LogLevel) return;
  try {
    // One reading for folder and stamp, so a line written at midnight lands in the
    // folder of the date it carries.
    TLocalTime now = ReadLocalClock();
    std::string dayFolder = ExePath + "Logs/" + FormatLocalTime("yyyy/yyyyMM/yyyyMMdd", now);
    std::error_code ignored;
    std::filesystem::create_directories(dayFolder, ignored);
    std::string fileName = IsFolder(dayFolder) ? dayFolder + "/" + LogFileName : LogFileName;
    std::string line = FormatLocalTime("yyyy-MM-dd hh:nn:ss", now) + " | " + letter + " | " + text + "\r\n";
    AppendLine(fileName, line);
  } catch (...) {
    // The log must never fail its caller; the line is lost.
  }
}
