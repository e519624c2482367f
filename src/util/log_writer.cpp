#include "util/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/define_types.h"

namespace {

constexpr int logMutexTimeoutMilliseconds = 1000;

class TMutexRelease {
 public:
  explicit TMutexRelease(TNamedMutex& mutex) : mutex_(mutex) {}
  ~TMutexRelease() { mutex_.Release(); }
  TMutexRelease(const TMutexRelease&) = delete;
  TMutexRelease& operator=(const TMutexRelease&) = delete;

 private:
  TNamedMutex& mutex_;
};

bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// The whole line goes out in one write so that a reader never sees half of it.
void AppendLine(const std::string& fileName, const std::string& line) {
  int descriptor = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  size_t written = 0;
  while (written < line.size()) {
    ssize_t count = write(descriptor, line.data() + written, line.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  close(descriptor);
}

}  // namespace

void WriteLog(int32_t level, const std::string& letter, const std::string& text) {
  if (level > LogLevel) return;
  TNamedMutex::TWaitResult waitResult = LogMutex.Wait(logMutexTimeoutMilliseconds);
  // The kernel frees the lock of a holder that died, so an abandoned mutex is ours.
  if (waitResult != TNamedMutex::TWaitResult::Acquired && waitResult != TNamedMutex::TWaitResult::Abandoned) return;
  TMutexRelease release(LogMutex);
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
