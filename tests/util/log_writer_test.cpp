/*
 * Drives WriteLog against real files in a temporary folder and reads back what it left there. The
 * fixture points the global settings at that folder and restores them afterwards, so the tests can
 * share one process. The exe folder should receive the dated tree, and the work folder should stay
 * empty unless the tree cannot be made. Later tests bring in other processes: one that keeps the
 * file locked, and several that write at the same time.
 */
#include "util/log_writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/define_types.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;

// "YYYY-MM-DD hh:nn:ss" at the start of the text.
bool StartsWithStamp(const std::string& text) {
  // Each d stands for a digit and other characters for themselves. sizeof counts the closing zero,
  // so the stamp is 20 - 1 = 19 characters, the offset used by the tests below.
  static const char shape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() < sizeof shape - 1) return false;
  for (std::size_t index = 0; index + 1 < sizeof shape; ++index) {
    bool digit = text[index] >= '0' && text[index] <= '9';
    if (shape[index] == 'd' ? !digit : text[index] != shape[index]) return false;
  }
  return true;
}

// A missing folder gives an empty list, since the iterator would throw. Sorting is needed because
// directory order is unspecified.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class LogWriterTest : public ::testing::Test {
 protected:
  // ExePath, LogFileName, LogLevel and the working folder belong to the whole process, so their
  // old values are kept for TearDown. The work folder is made current to catch a line that lands
  // there.
  void SetUp() override {
    savedWorkingFolder_ = fs::current_path();
    exeFolder_ = temp_ / "exe";
    workFolder_ = temp_ / "work";
    fs::create_directory(exeFolder_);
    fs::create_directory(workFolder_);
    fs::current_path(workFolder_);
    savedExePath_ = ExePath;
    savedLogFileName_ = LogFileName;
    savedLogLevel_ = LogLevel;
    ExePath = exeFolder_.string() + "/";
    LogFileName = "TavruneTest.log";
    LogLevel = 10;
  }

  void TearDown() override {
    // The process must leave the work folder before temp_ is destroyed and removes it.
    fs::current_path(savedWorkingFolder_);
    ExePath = savedExePath_;
    LogFileName = savedLogFileName_;
    LogLevel = savedLogLevel_;
  }

  std::vector<fs::path> LogFiles() const { return FilesBelow(exeFolder_ / "Logs"); }

  // The path the writer must have chosen for a line carrying this stamp.
  fs::path DayFileFor(const std::string& stamp) const {
    // A stamp of 2026-12-14 gives Logs/2026/202612/20261214/TavruneTest.log. Taking the day from
    // the line, not from the clock, keeps the check right across midnight.
    std::string year = stamp.substr(0, 4), month = stamp.substr(5, 2), day = stamp.substr(8, 2);
    return exeFolder_ / "Logs" / year / (year + month) / (year + month + day) / "TavruneTest.log";
  }

  testing_support::TempDir temp_;
  fs::path exeFolder_, workFolder_, savedWorkingFolder_;
  std::string savedExePath_, savedLogFileName_;
  std::int32_t savedLogLevel_ = 10;
};

TEST_F(LogWriterTest, LevelFilter) {
  struct TCase {
    std::int32_t logLevel;
    std::int32_t level;
    bool written;
  };
  // A line is written when its level is at most LogLevel: 10 lets 10 through and stops 11.
  const TCase cases[] = {{10, 44, false}, {10, 11, false}, {10, 10, true}, {10, 0, true}, {0, 0, true},
                         {0, 1, false},   {44, 44, true},   {45, 44, true}, {43, 44, false}};
  for (const auto& row : cases) {
    LogLevel = row.logLevel;
    WriteLog(row.level, "I", "filter check");
    bool hasLogs = fs::exists(exeFolder_ / "Logs");
    // A filtered line must not even create the folders.
    EXPECT_EQ(hasLogs, row.written) << "LogLevel " << row.logLevel << " level " << row.level;
    EXPECT_TRUE(fs::is_empty(workFolder_));
    // Each row must begin without the Logs folder, or its existence would prove nothing for the
    // next one.
    fs::remove_all(exeFolder_ / "Logs");
  }
}

TEST_F(LogWriterTest, FolderTreeAndLineFormat) {
  double before = 0, after = 0;
  TLocalTime beforeTime = ReadLocalClock();
  // The stamp has whole seconds only, so a line written at 10.7 s reads 10; without this the stamp
  // could seem older than the start.
  beforeTime.millisecond = 0;
  ASSERT_TRUE(TryEncodeDateTime(beforeTime, before));
  WriteLog(10, "W", "Application started");
  WriteLog(0, "E", "second | line");
  ASSERT_TRUE(TryEncodeDateTime(ReadLocalClock(), after));

  auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  std::string content = ReadFileText(files[0]);
  std::smatch match;
  // The second text holds a separator of its own, which must come through unescaped. The groups
  // capture the first stamp for the time check below.
  const std::regex shape(
      "(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2}) \\| W \\| Application started\r\n"
      "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| E \\| second \\| line\r\n");
  ASSERT_TRUE(std::regex_match(content, match, shape)) << content;
  EXPECT_EQ(files[0], DayFileFor(content));

  TLocalTime stamp;
  stamp.year = std::stoi(match[1]);
  stamp.month = std::stoi(match[2]);
  stamp.day = std::stoi(match[3]);
  stamp.hour = std::stoi(match[4]);
  stamp.minute = std::stoi(match[5]);
  stamp.second = std::stoi(match[6]);
  double stampValue = 0;
  ASSERT_TRUE(TryEncodeDateTime(stamp, stampValue));
  EXPECT_GE(stampValue, before - 1e-9);
  EXPECT_LE(stampValue, after + 1e-9);
  EXPECT_TRUE(fs::is_empty(workFolder_));
}

TEST_F(LogWriterTest, TextIsWrittenUnchanged) {
  // The samples include a line break inside the text, an empty text, bytes above 127 that are not
  // valid UTF-8, and a final CR, which must stay in front of the writer's own CR LF.
  const std::string texts[] = {"first\nsecond", "tab\there", "", "\xE9t\xE9 \"quoted\" <xml/>", "ends with CR\r"};
  for (const auto& text : texts) {
    WriteLog(0, "E", text);
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string content = ReadFileText(files[0]);
    ASSERT_TRUE(StartsWithStamp(content)) << content;
    EXPECT_EQ(content.substr(19), " | E | " + text + "\r\n");
    // Removing the file lets the next text be compared with a file that holds just one line.
    fs::remove(files[0]);
  }
}

TEST_F(LogWriterTest, FallsBackToTheWorkingFolderWhenTheDayFolderCannotBeMade) {
  // A file where the Logs folder belongs blocks it for every user, root included.
  testing_support::WriteFileText(exeFolder_ / "Logs", "not a folder");
  WriteLog(0, "E", "fallback line");
  EXPECT_EQ(ReadFileText(exeFolder_ / "Logs"), "not a folder");
  std::string content = ReadFileText(workFolder_ / "TavruneTest.log");
  ASSERT_TRUE(StartsWithStamp(content)) << content;
  EXPECT_EQ(content.substr(19), " | E | fallback line\r\n");
  WriteLog(10, "W", "appended");
  // Both lines have the same stamp and separators, and "appended" is 5 characters shorter than
  // "fallback line": 41 + 36 = 41 * 2 - 5.
  EXPECT_EQ(ReadFileText(workFolder_ / "TavruneTest.log").size(), content.size() * 2 - 5);
}

// Anyone who may read the log can hold its lock; that costs a line at most the
// wait of one second, never the line itself.
TEST_F(LogWriterTest, LineIsWrittenAfterTheWaitWhenTheLockStaysTaken) {
  // This line creates the file that the child then opens and locks.
  WriteLog(0, "E", "first");
  auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  // Through the first pipe the child tells that it has the lock, through the second the parent
  // lets it end. Without the first, WriteLog could run before the lock is taken.
  int holding[2], finish[2];
  ASSERT_EQ(pipe(holding), 0);
  ASSERT_EQ(pipe(finish), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int reader = open(files[0].c_str(), O_RDONLY);
    // A shared lock on a read-only descriptor is enough to block an exclusive one, so read access
    // alone suffices.
    char signal = reader >= 0 && flock(reader, LOCK_SH | LOCK_NB) == 0 ? 'y' : 'n';
    if (write(holding[1], &signal, 1) != 1) _exit(1);
    // Ends while still holding the lock; the kernel frees it.
    if (read(finish[0], &signal, 1) != 1) _exit(1);
    _exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(holding[0], &signal, 1), 1);
  ASSERT_EQ(signal, 'y');

  auto start = std::chrono::steady_clock::now();
  WriteLog(0, "E", "waited for");
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound proves that the writer waited, with 5 ms of slack for timing; the upper one
  // proves that it gave up while the child still held the lock.
  EXPECT_GE(waited, std::chrono::milliseconds(995));
  EXPECT_LT(waited, std::chrono::milliseconds(1800));

  ASSERT_EQ(write(finish[1], "x", 1), 1);
  int status = 0;
  // Once waitpid returns, the child and its lock are gone, so the next line must be written
  // without the long wait.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int descriptor : {holding[0], holding[1], finish[0], finish[1]}) close(descriptor);

  start = std::chrono::steady_clock::now();
  WriteLog(0, "E", "after the holder ended");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  std::string content = ReadFileText(files[0]);
  EXPECT_TRUE(std::regex_match(content, std::regex("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| E \\| "
                                                   "(first|waited for|after the holder ended)\r\n){3}")))
      << content;
  EXPECT_NE(content.find("waited for\r\n"), std::string::npos);
  EXPECT_LT(content.find("waited for"), content.find("after the holder ended"));
}

// A FIFO where the log file belongs gets no line, and does not keep the writer waiting.
TEST_F(LogWriterTest, FifoInPlaceOfTheLogFileDoesNotHang) {
  // Opening a FIFO for writing normally blocks until a reader appears, and none ever does here.
  ASSERT_EQ(mkfifo((workFolder_ / "TavruneTest.log").c_str(), 0600), 0);
  // Blocking the Logs folder sends the writer to the working folder, where the FIFO stands.
  testing_support::WriteFileText(exeFolder_ / "Logs", "not a folder");
  auto start = std::chrono::steady_clock::now();
  WriteLog(0, "E", "lost");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::is_fifo(workFolder_ / "TavruneTest.log"));
}

TEST_F(LogWriterTest, ConcurrentProcessesWriteWholeLines) {
  constexpr int processCount = 8;
  constexpr int linesPerProcess = 500;
  // A long text makes any interleaving of two writes visible.
  const std::string padding(120, '#');
  testing_support::RunInChildProcesses(processCount, [&](int process) {
    for (int line = 0; line < linesPerProcess; ++line)
      WriteLog(0, "I", "writer " + std::to_string(process) + " line " + std::to_string(line) + " " + padding);
  });

  // Normally one day file; two when the run crosses midnight.
  auto files = LogFiles();
  ASSERT_GE(files.size(), 1u);
  ASSERT_LE(files.size(), 2u);
  std::set<std::pair<int, int>> seen;
  std::size_t lineCount = 0;
  // Each file is cut at CR LF and each line taken apart. Two mixed writes would spoil a stamp, the
  // prefix or the padding.
  for (const auto& file : files) {
    std::string content = ReadFileText(file);
    ASSERT_GE(content.size(), 2u);
    ASSERT_EQ(content.substr(content.size() - 2), "\r\n");
    std::size_t start = 0;
    while (start < content.size()) {
      std::size_t end = content.find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      std::string line = content.substr(start, end - start);
      start = end + 2;
      ++lineCount;
      ASSERT_TRUE(StartsWithStamp(line)) << line;
      EXPECT_EQ(file, DayFileFor(line));
      const std::string prefix = " | I | writer ";
      ASSERT_EQ(line.compare(19, prefix.size(), prefix), 0) << line;
      int process = -1, number = -1, consumed = 0;
      // %n stores how many characters were read and does not count in the result, so 2 means both
      // numbers were found. The space before it skips the gap, which makes consumed the offset of
      // the padding.
      ASSERT_EQ(sscanf(line.c_str() + 19 + prefix.size(), "%d line %d %n", &process, &number, &consumed), 2) << line;
      ASSERT_EQ(line.substr(19 + prefix.size() + consumed), padding) << line;
      ASSERT_TRUE(process >= 0 && process < processCount && number >= 0 && number < linesPerProcess) << line;
      // insert reports false for a pair already present, which shows a line written twice.
      EXPECT_TRUE(seen.insert({process, number}).second) << "repeated: " << line;
    }
  }
  EXPECT_EQ(lineCount, static_cast<std::size_t>(processCount * linesPerProcess));
  // The numbers are in range and 8 * 500 = 4000 distinct pairs were seen, so no line is lost; the
  // equal line count leaves no room for extras.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(processCount * linesPerProcess));
}

}  // namespace
