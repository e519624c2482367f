// A fixture for the command readers: the run state at its start values and a log
// written into a fresh folder at level 44, read back line by line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command/convert_data.h"
#include "command/run_state.h"
#include "support/test_support.h"
#include "util/define_types.h"

class TCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ExePath = folder_.path().string() + "/";
    LogFileName = "test.log";
    LogLevel = 44;
    InitConvertData(ConvertData);
    InitRunState();
  }

  void TearDown() override { LogLevel = 10; }

  // Every logged line as "letter | text", in order (the time stamp removed).
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::filesystem::path logs = folder_.path() / "Logs";
    if (!std::filesystem::exists(logs)) return lines;
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::recursive_directory_iterator(logs))
      if (entry.is_regular_file() && entry.path().filename() == "test.log") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
      std::string text = testing_support::ReadFileText(file);
      std::size_t start = 0;
      while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t separator = line.find(" | ");
        lines.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
        start = end + 2;
      }
    }
    return lines;
  }

  testing_support::TempDir folder_;
};
