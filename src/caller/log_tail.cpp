/*
 * Follows a log by byte offset. The constructor notes where the file ends, so older lines are not
 * reported; each call of NewWarningsAndErrors then reads what was appended, cuts it into lines and
 * keeps those WarningOrError accepts. path_, offset_ and partial_ describe one file together and
 * have to change together when the day does.
 */
#include "caller/log_tail.h"

#include <algorithm>
#include <fstream>

#include "platform/file_system.h"
#include "util/date_time.h"

namespace {

constexpr const char* FieldSeparator = " | ";
// Never more than this much is read in one look: a runaway log must not take
// the batch's memory.
constexpr std::uint64_t MaxReadBytes = 16 * 1024 * 1024;

// "2026-12-15 10:11:12 | E | text" -> "E: text" for levels E and W, else empty.
std::string WarningOrError(const std::string& line) {
  const std::size_t first = line.find(FieldSeparator);
  if (first == std::string::npos) return "";
  // The separator is three characters long and the level one. In "2026-12-15 10:11:12 | E | text"
  // the first separator is at 19, the level at 22, the second separator at 23 and the text at 26.
  const std::size_t levelAt = first + 3;
  if (line.compare(levelAt + 1, 3, FieldSeparator) != 0) return "";
  const char level = line[levelAt];
  if (level != 'E' && level != 'W') return "";
  return std::string(1, level) + ": " + line.substr(levelAt + 4);
}

}  // namespace

// Looks for the mark at the start of a line alone, so an error whose text happens to contain "W: "
// does not count as a warning.
bool HoldsWarning(const std::string& messages) {
  return messages.rfind("W: ", 0) == 0 || messages.find("\nW: ") != std::string::npos;
}

TLogTail::TLogTail(const std::string& converterPath)
    : folder_(ExtractFilePath(converterPath)), logName_(ChangeFileExt(ExtractFileName(converterPath), ".log")) {
  // DayLogPath reads folder_ and logName_, so both must be set by now. With no log yet the offset
  // is 0, and a file created later is read from its first byte.
  path_ = DayLogPath();
  offset_ = FileExists(path_) ? RegularFileSize(path_) : 0;
}

// For 15 December 2026 the folders below Logs are 2026, 202612 and 20261215. No delimiter is put
// before "Logs", so folder_ has to end in one.
std::string TLogTail::DayLogPath() const {
  const std::string delimiter(1, PathDelimiter());
  const TLocalTime now = ReadLocalClock();
  return folder_ + "Logs" + delimiter +
         FormatLocalTime("yyyy" + delimiter + "yyyyMM" + delimiter + "yyyyMMdd", now) + delimiter + logName_;
}

void TLogTail::ReadFrom(const std::string& path, std::uint64_t& offset, std::vector<std::string>& lines) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return;
  file.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(file.tellg());
  if (size < offset) offset = 0;  // the file was replaced
  // What exceeds the limit stays for a later call, since offset advances just by the bytes
  // actually read.
  const std::uint64_t count = std::min(size - offset, MaxReadBytes);
  std::string text(count, '\0');
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(text.data(), static_cast<std::streamsize>(count));
  text.resize(static_cast<std::size_t>(file.gcount()));
  offset += text.size();
  // Completes a line that the previous look caught half written; without this its two halves would
  // be judged as separate lines.
  text = partial_ + text;
  partial_.clear();
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string kept = WarningOrError(line);
    if (!kept.empty()) lines.push_back(kept);
  }
  // The text after the last line break waits for its end; it is empty when the text closed with a
  // break.
  partial_ = text.substr(start);
}

std::vector<std::string> TLogTail::NewWarningsAndErrors() {
  std::vector<std::string> lines;
  // The old path is read before the date is compared, so lines written between the last look and
  // midnight are still picked up.
  ReadFrom(path_, offset_, lines);
  const std::string today = DayLogPath();
  if (today != path_) {  // past midnight: the rest of yesterday's file, then today's
    path_ = today;
    offset_ = 0;
    partial_.clear();
    ReadFrom(path_, offset_, lines);
  }
  return lines;
}
