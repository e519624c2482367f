// The executable's folder in a name the ANSI code page cannot spell: its 8-bit
// form, and the file services reaching the real folder through that form while
// every other path keeps the ANSI code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "platform/locked_file.h"
#include "platform/mapped_file.h"
#include "platform/output_file.h"
#include "platform/profile_reader.h"
#include "platform/stream.h"
#include "platform/win32/wide_path.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::wstring Cyrillic = L"\u0422\u0435\u0441\u0442";  // "Тест"

// These tests need an ANSI code page without Cyrillic, as Windows-1252 under Wine.
bool CodePageLacksCyrillic() { return NarrowName(Cyrillic) == "????"; }

class ExecutableFolder : public testing::Test {
 protected:
  void SetUp() override {
    if (!CodePageLacksCyrillic()) GTEST_SKIP() << "the ANSI code page spells Cyrillic";
  }
  void TearDown() override { AdoptExecutableFolder(L""); }
};

TEST_F(ExecutableFolder, PathsBelowItsEightBitFormReachTheRealFolder) {
  ASSERT_EQ(AdoptExecutableFolder(L"C:\\" + Cyrillic + L"\\Conv\\"), "C:\\????\\Conv\\");
  struct TCase {
    std::string path;
    std::wstring wide;
  };
  const std::vector<TCase> cases = {
      {"C:\\????\\Conv\\Tavrune.ini", L"C:\\" + Cyrillic + L"\\Conv\\Tavrune.ini"},
      {"C:\\????\\Conv\\Logs\\2015\\201503", L"C:\\" + Cyrillic + L"\\Conv\\Logs\\2015\\201503"},
      // The folders above it, as a chain of folders is created one by one.
      {"C:\\????", L"C:\\" + Cyrillic},
      {"C:\\????\\Conv", L"C:\\" + Cyrillic + L"\\Conv"},
      {"C:\\????" "/Conv/x.dcm", L"C:\\" + Cyrillic + L"/Conv/x.dcm"},
      // Not the folder: only whole names count, from the start of the path.
      {"C:\\????x\\Conv", L"C:\\????x\\Conv"},
      {"D:\\????\\Conv", L"D:\\????\\Conv"},
      {"Z:\\C:\\????\\Conv", L"Z:\\C:\\????\\Conv"},
      // Paths of the documents and names of its own keep the ANSI code page.
      {"C:\\Caf\xE9\\eye.png", L"C:\\Caf\u00E9\\eye.png"},
      {"C:\\Conv\\\x80.png", L"C:\\Conv\\\u20AC.png"},
      {"Tavrune.log", L"Tavrune.log"},
      {"", L""},
  };
  for (const TCase& one : cases) EXPECT_EQ(WidePath(one.path), one.wide) << one.path;
}

TEST_F(ExecutableFolder, AFolderTheCodePageSpellsKeepsItsExactForm) {
  AdoptExecutableFolder(L"C:\\" + Cyrillic + L"\\");
  // Adopting another folder forgets the first.
  ASSERT_EQ(AdoptExecutableFolder(L"\\\\server\\Caf\u00E9\\"), "\\\\server\\Caf\xE9\\");
  EXPECT_EQ(WidePath("\\\\server\\Caf\xE9\\Tavrune.ini"), L"\\\\server\\Caf\u00E9\\Tavrune.ini");
  EXPECT_EQ(WidePath("C:\\????\\Tavrune.ini"), L"C:\\????\\Tavrune.ini");
}

// The services the converter uses for the files beside it, on a real folder.
class ExecutableFolderOnDisk : public ExecutableFolder {
 protected:
  void SetUp() override {
    ExecutableFolder::SetUp();
    if (IsSkipped()) return;
    wide_ = fs::path(temp_.path().wstring() + L"\\" + Cyrillic + L" Conv");
    fs::create_directories(wide_);
    base_ = AdoptExecutableFolder(wide_.wstring() + L"\\");
    ASSERT_NE(base_.find("\\???? Conv\\"), std::string::npos) << base_;
  }

  testing_support::TempDir temp_;
  fs::path wide_;
  std::string base_;  // the folder's 8-bit form, ending in "\"
};

TEST_F(ExecutableFolderOnDisk, FoldersAreCreatedAndFilesFound) {
  EXPECT_TRUE(IsFolder(base_));
  EXPECT_TRUE(ForceFolders(base_ + "Logs\\2015\\201503\\20150312"));
  EXPECT_TRUE(fs::is_directory(wide_ / "Logs" / "2015" / "201503" / "20150312"));
  std::ofstream(wide_ / "Tavrune.ini") << "[Tavrune]\r\nLogLevel = 44\r\n";
  EXPECT_TRUE(FileExists(base_ + "Tavrune.ini"));
  EXPECT_TRUE(IsRegularFile(base_ + "Tavrune.ini"));
  EXPECT_EQ(PathKindOf(base_ + "Tavrune.ini"), TPathKind::RegularFile);
  EXPECT_EQ(PathKindOf(base_ + "Logs"), TPathKind::Folder);
  EXPECT_EQ(RegularFileSize(base_ + "Tavrune.ini"), fs::file_size(wide_ / "Tavrune.ini"));
  EXPECT_TRUE(IsSameFile(base_ + "Tavrune.ini", base_ + "Logs\\..\\Tavrune.ini"));
  EXPECT_EQ(TProfileReader(base_ + "Tavrune.ini").ReadString("tavrune", "LOGLEVEL", "0"), "44");
  EXPECT_EQ(TProfileReader(base_ + "Tavrune.ini").ReadString("Tavrune", "VideoWidth", "640"), "640");
  EXPECT_TRUE(RemoveFile(base_ + "Tavrune.ini"));
  EXPECT_FALSE(fs::exists(wide_ / "Tavrune.ini"));
}

TEST_F(ExecutableFolderOnDisk, LogAndStateFilesAreWrittenInPlace) {
  ASSERT_TRUE(ForceFolders(base_ + "Logs"));
  {
    TLockedFile log;
    ASSERT_TRUE(log.Open(base_ + "Logs\\Tavrune.log", TLockedFileMode::Append));
    ASSERT_TRUE(log.Lock(1000));
    EXPECT_TRUE(log.Append("first\r\n"));
  }
  EXPECT_EQ(testing_support::ReadFileText(wide_ / "Logs" / "Tavrune.log"), "first\r\n");
  TLockedFile state;
  ASSERT_TRUE(state.Open(base_ + "Tavrune.uidstate", TLockedFileMode::State));
  ASSERT_TRUE(state.Lock(1000));
  ASSERT_TRUE(state.Replace("20150312101112123\n"));
  std::string content;
  ASSERT_TRUE(state.ReadAll(content, 64));
  EXPECT_EQ(content, "20150312101112123\n");
  state.Close();
  EXPECT_EQ(testing_support::ReadFileText(wide_ / "Tavrune.uidstate"), "20150312101112123\n");
}

TEST_F(ExecutableFolderOnDisk, OutputFilesAreCommittedReadAndRemoved) {
  const std::string name = base_ + "DCMOUT_20150312_101112_123.dcm";
  TOutputFile output;
  output.Create(name);
  output.Write("DICM", 4);
  output.Commit();
  // Only the committed file, no temporary beside it.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(wide_)) files.push_back(entry.path().filename());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], fs::path("DCMOUT_20150312_101112_123.dcm"));
  {
    TMappedFile mapped(name);
    ASSERT_EQ(mapped.Size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.Data()), 4), "DICM");
    TFileStream stream(name);
    char bytes[4] = {};
    EXPECT_EQ(stream.Read(bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "DICM");
  }
  EXPECT_TRUE(RemoveFileOrLink(name));
  EXPECT_TRUE(fs::is_empty(wide_));
}

}  // namespace
