// The converter run by an ordinary account where folders give it fewer rights
// than their owner has: an output folder it may write into but not list (a drop
// box for archive import), and an install folder it may only read (a program
// folder), with neither folder able to hold the UID state file. The runs switch
// to the unprivileged account "nobody", which only root can do.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using e2e::WaitForExit;

namespace {

namespace fs = std::filesystem;

constexpr uid_t UnprivilegedUser = 65534;
constexpr gid_t UnprivilegedGroup = 65534;

// Empty when the runs can switch accounts; otherwise why not.
std::string WhyAccountsCannotBeSwitched() {
  if (geteuid() != 0) return "switching to another account needs root";
  const char* launcher = std::getenv("TAVRUNE_E2E_LAUNCHER");
  if (launcher != nullptr && *launcher != '\0') return "the launcher's prefix belongs to this account";
  return {};
}

// Starts the converter of folder as the unprivileged account, with the folder
// as its working folder, without waiting.
pid_t StartUnprivileged(const TavruneFolder& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{(folder / "Tavrune").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  pid_t child = fork();
  if (child == 0) {
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 1);
    dup2(nothing, 2);
    if (setgroups(0, nullptr) != 0 || setgid(UnprivilegedGroup) != 0 || setuid(UnprivilegedUser) != 0) _exit(126);
    testing_support::ExecInFolder(command, folder.path());
  }
  return child;
}

// The install folder: root's, readable and searchable by everyone, with the
// source picture in it; a Logs folder everyone may write when logs are wanted.
void PrepareReadOnlyInstall(const TavruneFolder& folder, bool withLogs) {
  fs::permissions(folder.path(), fs::perms(0755));
  fs::copy_file(SourceFile("samples/sample.jpg"), folder / "eye.jpg");
  if (withLogs) {
    fs::create_directory(folder / "Logs");
    fs::permissions(folder / "Logs", fs::perms(0777));
  }
}

std::string Second(const fs::path& source, const fs::path& output) {
  return TavruneFolder::EncodeSecond({"--source", source.string(), "--output", output.string()});
}

TEST(RestrictedAccount, DropBoxOutputFolderKeepsTheFinishedFile) {
  const std::string why = WhyAccountsCannotBeSwitched();
  if (!why.empty()) GTEST_SKIP() << why;
  TavruneFolder folder;
  PrepareReadOnlyInstall(folder, true);
  fs::create_directory(folder / "drop");
  // Write and search, but no reading of the folder's list of names.
  fs::permissions(folder / "drop", fs::perms(0333));
  const std::string first = TavruneFolder::EncodeFirst(
      {"--patient-id", "DROP-1", "--study-uid", "1.2.3.4", "--series-uid", "1.2.3.4.5", "--image-uid", "1.2.3.4.5.6"});
  const int status = WaitForExit(StartUnprivileged(folder, {first, Second(folder / "eye.jpg", folder / "drop" / "eye.dcm")}));
  const std::string log = folder.LogText();
  EXPECT_EQ(status, StatusConverted) << log;
  EXPECT_EQ(log.find(" | E | "), std::string::npos) << log;
  ASSERT_TRUE(fs::is_regular_file(folder / "drop" / "eye.dcm")) << log;
  std::string probe = e2e::ProbeDicom(folder / "drop" / "eye.dcm");
  EXPECT_NE(probe.find("DROP-1"), std::string::npos) << probe;
  // The finished file is the only thing left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "drop"), {}), 1);
}

// Runs that cannot keep a UID state file anywhere still convert, and runs at
// the same moment still get distinct UIDs.
TEST(RestrictedAccount, ReadOnlyInstallGeneratesDistinctUids) {
  const std::string why = WhyAccountsCannotBeSwitched();
  if (!why.empty()) GTEST_SKIP() << why;
  for (bool withLogs : {false, true}) {
    TavruneFolder folder;
    PrepareReadOnlyInstall(folder, withLogs);
    fs::create_directory(folder / "out");
    fs::permissions(folder / "out", fs::perms(0777));
    const std::string second = Second(folder / "eye.jpg", folder / "out" / "%ImageInstanceUID%.dcm");
    constexpr int runCount = 32;
    std::vector<std::string> firsts;
    for (int run = 0; run < runCount; ++run)
      firsts.push_back(TavruneFolder::EncodeFirst({"--patient-id", "P" + std::to_string(run)}));
    std::vector<pid_t> children;
    for (int run = 0; run < runCount; ++run) children.push_back(StartUnprivileged(folder, {firsts[run], second}));
    int converted = 0;
    for (pid_t child : children) converted += WaitForExit(child) == StatusConverted ? 1 : 0;
    const std::string log = folder.LogText();
    EXPECT_EQ(converted, runCount) << log;
    EXPECT_FALSE(fs::exists(folder / "Tavrune.uidstate"));

    auto summary = testing_support::RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/uid_summary.py").string() +
                                             " '" + (folder / "out").string() + "'");
    ASSERT_EQ(summary.exitStatus, 0) << summary.output;
    std::set<std::string> sopUids, studyUids, seriesUids;
    std::istringstream lines(summary.output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string name, sop, metaSop, study, series;
      ASSERT_TRUE(std::getline(fields, name, '\t') && std::getline(fields, sop, '\t') &&
                  std::getline(fields, metaSop, '\t') && std::getline(fields, study, '\t') &&
                  std::getline(fields, series, '\t'))
          << line;
      EXPECT_EQ(name, sop + ".dcm");
      sopUids.insert(sop);
      studyUids.insert(study);
      seriesUids.insert(series);
    }
    EXPECT_EQ(static_cast<int>(sopUids.size()), runCount) << summary.output;
    EXPECT_EQ(static_cast<int>(studyUids.size()), runCount) << summary.output;
    EXPECT_EQ(static_cast<int>(seriesUids.size()), runCount) << summary.output;
    if (withLogs) {
      EXPECT_NE(log.find(" | W | UID state file(" + (folder / "Tavrune.uidstate").string() +
                         ") cannot be read or written; UIDs are claimed from the clock alone"),
                std::string::npos)
          << log;
    }
  }
}

}  // namespace
