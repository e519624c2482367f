#include "util/log_writer.h"

#include "platform/file_system.h"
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
    std::string delimiter(1, PathDelimiter());
    std::string dayFolder = ExePath + "Logs" + delimiter +
                            FormatLocalTime("yyyy" + delimiter + "yyyyMM" + delimiter + "yyyyMMdd", now);
    std::string fileName = ForceFolders(dayFolder) ? dayFolder + delimiter + LogFileName : LogFileName;
    std::string line = FormatLocalTime("yyyy-MM-dd hh:nn:ss", now) + " | " + letter + " | " + text + "\r\n";
    // The whole line goes out in one write so that a reader never sees half of it.
    AppendToFile(fileName, line);
  } catch (...) {
    // The log must never fail its caller; the line is lost.
  }
}
