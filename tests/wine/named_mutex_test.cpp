// The log's named mutex across Windows processes under one Wine server.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "wine/wine_support.h"

using testing_support::RunShell;
using wine::TWineFolder;
using wine::WindowsPath;

namespace {

constexpr int Processes = 8;
constexpr int LinesEach = 500;

// One shell starts the writers in the background, so they compete for the same day file from
// separate processes.
TEST(WindowsNamedMutex, EightWritersOfFiveHundredLinesGiveFourThousandWholeLines) {
  testing_support::TempDir folder;
  std::string script;
  for (int process = 0; process < Processes; ++process)
    script += "wine '" + (wine::WindowsBuild() / "log_stress.exe").string() + "' '" + WindowsPath(folder.path()) +
              "' writer" + std::to_string(process) + " " + std::to_string(LinesEach) + " & ";
  auto run = RunShell(script + "wait");
  // A bare wait returns 0 whatever the writers returned; the counts below are what prove that they
  // all ran to the end.
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  // The lines end in CR LF and getline removes only the LF, so the pattern has to include the CR.
  // The fixed run of 200 padding signs makes a line with another one inside it fail to match.
  const std::regex whole("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| I \\| (writer\\d) (\\d+) ={200} end\r");
  std::map<std::string, std::set<int>> seen;
  std::istringstream lines(testing_support::ReadLogs(folder.path()));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, whole)) << "torn line: " << line;
    seen[match[1]].insert(std::stoi(match[2]));
    ++count;
  }
  EXPECT_EQ(count, Processes * LinesEach);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(Processes));
  // The sets drop repeats. A total of 4000 lines together with 500 different numbers for each of 8
  // writers therefore means that no line was lost or written twice.
  for (const auto& [writer, numbers] : seen) EXPECT_EQ(numbers.size(), static_cast<std::size_t>(LinesEach)) << writer;
}

// The source does not exist, yet with the debug option each converter must still leave its output
// file.
TEST(WindowsNamedMutex, ConcurrentConvertersShareOneWholeLog) {
  TWineFolder folder;
  folder.WriteSettings({"[Tavrune]", "LogLevel=44"});
  std::string first = e2e::TavruneFolder::EncodeFirst({"--debug-convert"});
  std::string script;
  for (int process = 0; process < Processes; ++process) {
    std::string output = folder.WindowsFolder() + "out" + std::to_string(process) + ".dcm";
    std::string second = e2e::TavruneFolder::EncodeSecond({"--source", "Z:\\no\\such\\file.jpg", "--output", output});
    script += "(" + folder.LaunchCommand({first, second}) + "; echo \"process " + std::to_string(process) +
              " status $?\") & ";
  }
  auto run = RunShell(script + "wait");
  // Only the frame of a line is fixed here, since the messages differ.
  const std::regex whole("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\| [IDWE] \\| .*\r");
  std::istringstream lines(folder.LogText());
  std::string line;
  int started = 0, finished = 0;
  while (std::getline(lines, line)) {
    // The decoded documents are single lines, so every line carries a time stamp.
    ASSERT_TRUE(std::regex_match(line, whole)) << "torn line: " << line;
    if (line.find(" | I | Application started\r") != std::string::npos) ++started;
    // The closing line of a run ends in these five characters, the CR included. The length test
    // comes first because the subtraction would wrap round on a shorter line.
    if (line.size() >= 5 && line.compare(line.size() - 5, 5, "| ..\r") == 0) ++finished;
  }
  EXPECT_EQ(started, Processes) << run.output;
  EXPECT_EQ(finished, Processes) << run.output << folder.LogText();
  for (int process = 0; process < Processes; ++process)
    EXPECT_TRUE(std::filesystem::exists(folder / ("out" + std::to_string(process) + ".dcm"))) << process;
}

}  // namespace
