// Tavrune.exe installed in a folder whose name the ANSI code page (Windows-1252
// here) cannot spell: its settings, logs, UID state and diagnostic side files
// stay beside it, whatever folder it is started from.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "wine/wine_support.h"

using e2e::ProbeDicom;
using e2e::SourceFile;
using e2e::TavruneFolder;
using testing_support::ReadFileText;
using wine::WindowsPath;

namespace {

namespace fs = std::filesystem;

// "Тест" in UTF-8, the form Wine gives Windows names on Linux.
const std::string CyrillicName = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82";

// Tavrune.exe in ROOT/<name>/, started with ROOT/work/ as its working folder.
class TInstalledCopy {
 public:
  explicit TInstalledCopy(const std::string& folderName) : install_(root_ / folderName), work_(root_ / "work") {
    fs::create_directories(install_);
    fs::create_directories(work_);
    fs::copy_file(wine::WindowsBuild() / "Tavrune.exe", install_ / "Tavrune.exe");
  }

  const fs::path& install() const { return install_; }
  const fs::path& work() const { return work_; }

  void WriteSettings(const std::vector<std::string>& lines) const {
    std::string body;
    for (const auto& line : lines) body += line + "\r\n";
    testing_support::WriteFileText(install_ / "Tavrune.ini", body);
  }

  // Started by Wine from the Linux side: the exit status is the ladder code's low 8 bits.
  testing_support::ProcessResult Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"/usr/bin/wine", (install_ / "Tavrune.exe").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing_support::RunProcess(command, work_);
  }

  std::string LogText() const { return testing_support::ReadLogs(install_); }

 private:
  testing_support::TempDir root_;
  fs::path install_, work_;
};

std::vector<fs::path> FilesNamed(const fs::path& folder, const std::regex& pattern) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), pattern)) found.push_back(entry.path());
  return found;
}

// A folder name as Linux holds it (UTF-8) and as the log, in Windows-1252, shows it.
struct TFolderCase {
  const char* caseName;
  std::string folder;
  std::string shown;
};

void PrintTo(const TFolderCase& folderCase, std::ostream* stream) { *stream << folderCase.caseName; }

class InstallFolder : public testing::TestWithParam<TFolderCase> {};

TEST_P(InstallFolder, SettingsLogAndUidStateStayBesideTheExecutable) {
  TInstalledCopy copy(GetParam().folder);
  // Level 44 echoes the decoded documents; the width shows in the file.
  copy.WriteSettings({"[Tavrune]", "LogLevel=44", "VideoWidth=1024"});
  const fs::path output = copy.work() / "video.dcm";
  // A clip whose headers cannot be read takes its picture size from the settings.
  const fs::path clip = copy.work() / "unreadable.mp4";
  testing_support::WriteFileBytes(clip, std::vector<std::uint8_t>(2000, 0x42));
  // No UIDs in the document: they are made up, which claims a time in the UID state.
  auto run = copy.Run({TavruneFolder::EncodeFirst({"--patient-id", "INSTALL-1"}),
                       TavruneFolder::EncodeSecond({"--source", WindowsPath(clip),
                                                    "--output", WindowsPath(output)})});
  ASSERT_EQ(run.exitStatus, e2e::StatusConverted) << run.output << copy.LogText();
  EXPECT_NE(run.output.find("<XML><VAUN><EXESIN"), std::string::npos) << run.output;
  const std::string log = copy.LogText();
  EXPECT_NE(log.find(" | D | <XML><VAUN><EXESIN"), std::string::npos) << log;
  EXPECT_NE(log.find(" | I | Application started"), std::string::npos) << log;
  EXPECT_NE(ProbeDicom(output).find("\"Columns\": 1024"), std::string::npos);
  ASSERT_TRUE(fs::exists(copy.install() / "Tavrune.uidstate"));
  EXPECT_TRUE(std::regex_match(ReadFileText(copy.install() / "Tavrune.uidstate"), std::regex("\\d{17}\n")));
  // Nothing of the executable's own lands in the folder it was started from.
  EXPECT_FALSE(fs::exists(copy.work() / "Logs"));
  EXPECT_FALSE(fs::exists(copy.work() / "Tavrune.log"));
  EXPECT_FALSE(fs::exists(copy.work() / "Tavrune.uidstate"));
}

// The log is in the ANSI code page: a folder name it cannot spell shows there with
// "?" for what it lacks, never as the bytes of another encoding.
TEST_P(InstallFolder, DiagnosticSideFilesAreWrittenBesideTheExecutable) {
  TInstalledCopy copy(GetParam().folder);
  copy.WriteSettings({"[Tavrune]", "LogLevel=44"});
  // A source that is missing and no output: the test picture goes to the side files.
  auto run = copy.Run({TavruneFolder::EncodeFirst({}),
                       TavruneFolder::EncodeSecond({"--source", WindowsPath(copy.work() / "missing.jpg")}),
                       "/DEBUGCONVERT"});
  ASSERT_EQ(run.exitStatus, e2e::StatusConverted) << run.output << copy.LogText();
  const auto pictures = FilesNamed(copy.install(), std::regex("DCMOUT_\\d{8}_\\d{6}_\\d{3}\\.jpg"));
  const auto dicomFiles = FilesNamed(copy.install(), std::regex("DCMOUT_\\d{8}_\\d{6}_\\d{3}\\.dcm"));
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(dicomFiles.size(), 1u);
  EXPECT_NE(ProbeDicom(dicomFiles[0]).find("\"Rows\""), std::string::npos);
  EXPECT_TRUE(FilesNamed(copy.work(), std::regex("DCMOUT_.*")).empty());
  const std::string log = copy.LogText();
  const std::string shownFolder = WindowsPath(copy.work().parent_path()) + "\\" + GetParam().shown + "\\";
  EXPECT_NE(log.find("Saving file(" + shownFolder + "DCMOUT_"), std::string::npos) << log;
  EXPECT_EQ(log.find(CyrillicName), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Names, InstallFolder,
    testing::Values(TFolderCase{"Ascii", "Conv", "Conv"},
                    TFolderCase{"Cyrillic", CyrillicName, "????"},
                    // Windows-1252 spells "Café Ärzte", as the "A" functions did.
                    TFolderCase{"Western", "Caf\xC3\xA9 \xC3\x84rzte", "Caf\xE9 \xC4rzte"},
                    // Cyrillic with a space, below a folder Windows-1252 spells.
                    TFolderCase{"Nested", "Caf\xC3\xA9/" + CyrillicName + " Bilder", "Caf\xE9\\???? Bilder"}),
    [](const testing::TestParamInfo<TFolderCase>& info) { return std::string(info.param.caseName); });

}  // namespace
