// UIDs made up by separate installs: each install keeps a number of its own
// and puts it in every UID it makes with the start root, so installs on hosts
// that convert at the same moments never make the same UID; a configured root
// keeps its layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

using namespace e2e;

const std::string StartRoot = "1.2.999.0.61.3.6.50.";

struct TUids {
  std::string file, sop, study, series;
};

// Every file of the folder with its UIDs, as pydicom reads them.
std::vector<TUids> ReadUids(const fs::path& folder) {
  const auto summary = testing_support::RunShell("/usr/bin/python3 '" + SourceFile("tests/e2e/uid_summary.py").string() +
                                                 "' '" + folder.string() + "'");
  EXPECT_EQ(summary.exitStatus, 0) << summary.output;
  std::vector<TUids> files;
  std::istringstream lines(summary.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TUids uids;
    std::string metaSop;
    std::getline(fields, uids.file, '\t');
    std::getline(fields, uids.sop, '\t');
    std::getline(fields, metaSop, '\t');
    std::getline(fields, uids.study, '\t');
    std::getline(fields, uids.series, '\t');
    EXPECT_EQ(metaSop, uids.sop) << line;
    files.push_back(uids);
  }
  return files;
}

std::string SecondFor(const TavruneFolder& install, const std::string& outputName) {
  return TavruneFolder::EncodeSecond(
      {"--source", (install / "eye.jpg").string(), "--output", (install / "out" / outputName).string()});
}

void PrepareInstall(const TavruneFolder& install) {
  fs::create_directory(install / "out");
  fs::copy_file(SourceFile("samples/sample.jpg"), install / "eye.jpg");
}

// A valid DICOM UID: digits and dots, no empty component, no component with a
// leading zero, at most 64 characters.
bool IsValidUid(const std::string& uid) {
  if (uid.empty() || uid.size() > 64) return false;
  std::istringstream components(uid);
  std::string component;
  int count = 0;
  while (std::getline(components, component, '.')) {
    ++count;
    if (component.empty() || component.find_first_not_of("0123456789") != std::string::npos) return false;
    if (component.size() > 1 && component[0] == '0') return false;
  }
  return count > 1 && uid.back() != '.';
}

#ifndef _WIN32
// Starts the install's converter as a process of a host of its own where the
// system allows it (a network namespace of its own: the host-wide claim lock is
// then not shared), else as a plain process.
pid_t StartOnOwnHost(const TavruneFolder& install, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{(install / "Tavrune").string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  pid_t child = fork();
  if (child == 0) {
    (void)unshare(CLONE_NEWNET);
    int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, 1);
    dup2(nothing, 2);
    testing_support::ExecInFolder(command, install.path());
  }
  return child;
}
#endif

}  // namespace

#ifndef _WIN32
TEST(InstallUids, TwoInstallsConvertingAtTheSameMomentsNeverShareAUid) {
  constexpr int RunsPerInstall = 6;
  TavruneFolder installs[2];
  for (const auto& install : installs) {
    PrepareInstall(install);
    // Both hosts' last claim at the same millisecond: each takes the ones after
    // it in turn, so the two make the same date texts, as hosts whose clocks
    // agree do when they convert at the same moments.
    testing_support::WriteFileText(install / "Tavrune.uidstate", "20991231120000000\n");
  }
  const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "P1"});

  // Every run at once: the same instance number, the same milliseconds.
  std::vector<pid_t> children;
  for (int run = 0; run < RunsPerInstall; ++run)
    for (const auto& install : installs)
      children.push_back(StartOnOwnHost(install, {first, SecondFor(install, "%ImageInstanceUID%.dcm")}));
  int converted = 0;
  for (pid_t child : children) converted += WaitForExit(child) == StatusConverted ? 1 : 0;
  ASSERT_EQ(converted, 2 * RunsPerInstall) << installs[0].LogText() << installs[1].LogText();

  std::set<std::string> numbers, uids;
  for (const auto& install : installs) {
    // The number is kept beside the executable: 10 digits, the first not 0.
    std::string number = testing_support::ReadFileText(install / "Tavrune.install");
    ASSERT_EQ(number.size(), 11u) << number;
    ASSERT_EQ(number.back(), '\n');
    number.pop_back();
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
    EXPECT_NE(number[0], '0');
    numbers.insert(number);

    const std::vector<TUids> files = ReadUids(install / "out");
    ASSERT_EQ(files.size(), static_cast<std::size_t>(RunsPerInstall));
    for (const TUids& file : files) {
      for (const std::string& uid : {file.sop, file.study, file.series}) {
        EXPECT_EQ(uid.rfind(StartRoot + number + ".", 0), 0u) << uid;
        EXPECT_TRUE(IsValidUid(uid)) << uid;
      }
      // Each run makes its own study and series; none is shared, within an install or across.
      EXPECT_TRUE(uids.insert(file.sop).second) << "repeated: " << file.sop;
      EXPECT_TRUE(uids.insert(file.study).second) << "repeated: " << file.study;
      EXPECT_TRUE(uids.insert(file.series).second) << "repeated: " << file.series;
    }
  }
  EXPECT_EQ(numbers.size(), 2u) << "both installs drew the same number";
}
#endif

TEST(InstallUids, LaterRunsKeepTheInstallsNumber) {
  TavruneFolder install;
  PrepareInstall(install);
  const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "P1"});
  for (const std::string name : {"a.dcm", "b.dcm"})
    ASSERT_EQ(install.Run({first, SecondFor(install, name)}).exitStatus, StatusConverted) << install.LogText();
  const std::string kept = testing_support::ReadFileText(install / "Tavrune.install");
  const std::string number = kept.substr(0, kept.find('\n'));
  const std::vector<TUids> files = ReadUids(install / "out");
  ASSERT_EQ(files.size(), 2u);
  for (const TUids& file : files) EXPECT_EQ(file.sop.rfind(StartRoot + number + ".", 0), 0u) << file.sop;
  EXPECT_NE(files[0].sop, files[1].sop);
  EXPECT_EQ(testing_support::ReadFileText(install / "Tavrune.install"), kept);
}

TEST(InstallUids, AConfiguredRootKeepsItsLayout) {
  struct TCase {
    std::string prefix, root;
  };
  // The configured text as it is, even when it only differs from the start root by its last dot.
  const TCase cases[] = {{"1.2.3.4", "1.2.3.4."}, {"1.2.999.0.61.3.6.50.", "1.2.999.0.61.3.6.50."}};
  for (const TCase& row : cases) {
    TavruneFolder install;
    PrepareInstall(install);
    install.WriteSettings("[Tavrune]\nDcmUIDPreFix=" + row.prefix + "\n");
    const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "P1"});
    ASSERT_EQ(install.Run({first, SecondFor(install, "out.dcm")}).exitStatus, StatusConverted) << install.LogText();
    const std::vector<TUids> files = ReadUids(install / "out");
    ASSERT_EQ(files.size(), 1u);
    // root + 21 characters of date text + the fixed suffix, nothing in between.
    const TUids& file = files[0];
    EXPECT_EQ(file.sop.size(), row.root.size() + 21 + 12) << file.sop;
    EXPECT_EQ(file.study.size(), row.root.size() + 21 + 8) << file.study;
    EXPECT_EQ(file.sop.rfind(row.root + "20", 0), 0u) << file.sop;
    EXPECT_EQ(file.sop.substr(file.sop.size() - 12, 7), "47914.4") << file.sop;
    EXPECT_EQ(file.study.substr(file.study.size() - 8), "47912.21") << file.study;
    EXPECT_EQ(file.study.substr(0, row.root.size() + 21), file.sop.substr(0, row.root.size() + 21));
    EXPECT_FALSE(fs::exists(install / "Tavrune.install")) << row.prefix;
  }
}
