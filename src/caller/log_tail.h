// Follows the converter's day log as other processes append to it and hands out
// the warning ("W") and error ("E") lines written since the last look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whether messages, lines as NewWarningsAndErrors gives them joined by line
// breaks, hold a warning.
bool HoldsWarning(const std::string& messages);

class TLogTail {
 public:
  // converterPath: the converter's executable; its log tree lies beside it.
  explicit TLogTail(const std::string& converterPath);

  // The W and E lines appended since the previous call (or since construction),
  // without their time stamp and level, as "E: text".
  std::vector<std::string> NewWarningsAndErrors();

 private:
  std::string DayLogPath() const;
  void ReadFrom(const std::string& path, std::uint64_t& offset, std::vector<std::string>& lines);

  std::string folder_;
  std::string logName_;
  std::string path_;
  std::uint64_t offset_ = 0;
  std::string partial_;  // a line still being written when last read
};
