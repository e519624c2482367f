#include "util/log_writer.h"

#include <cstdint>

#include "platform/file_system.h"
#include "platform/locked_file.h"
#include "util/date_time.h"
#include "util/log_settings.h"

namespace {

constexpr int LogLockTimeoutMilliseconds = 1000;

// The log lock keeps the lines of all instances whole and in order. Others can
// hold that lock, so a lock not had within the wait does not cost the line: a
// single appending write still lands whole.
void AppendLine(const std::string& fileName, const std::string& line) {
  TLockedFile file;
  if (!file.Open(fileName, TLockedFileMode::Append)) return;
  file.Lock(LogLockTimeoutMilliseconds);
  file.Append(line);
}

}  // namespace

void WriteLog(std::int32_t level, const std::string& letter, const std::string& text) {
  if (level > LogLevel) return;
  try {
    // One reading for folder and stamp, so a line written at midnight lands in the
    // folder of the date it carries.
    TLocalTime now = ReadLocalClock();
    std::string delimiter(1, PathDelimiter());
    std::string dayFolder = ExePath + "Logs" + delimiter +
                            FormatLocalTime("yyyy" + delimiter + "yyyyMM" + delimiter + "yyyyMMdd", now);
    std::string fileName = ForceFolders(dayFolder) ? dayFolder + delimiter + LogFileName : LogFileName;
    std::string line = FormatLocalTime("yyyy-MM-dd hh:nn:ss", now) + " | " + letter + " | " + text + "\r\n";
    AppendLine(fileName, line);
  } catch (...) {
    // The log must never fail its caller; the line is lost.
  }
}
