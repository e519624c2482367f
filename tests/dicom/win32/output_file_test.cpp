// The Windows output file: written under a temporary name, flushed, then moved
// over the final name in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/exception.h"
#include "platform/output_file.h"
#include "support/test_support.h"

namespace {

int FilesIn(const std::filesystem::path& folder) {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(OutputFileWindows, ClosedOutputReplacesTheOldFileWhole) {
  testing_support::TempDir folder;
  auto path = folder / "out.dcm";
  testing_support::WriteFileText(path, "old contents");
  TOutputFile file;
  file.Create(path.string());
  file.Write("new", 3);
  file.WriteStream(" contents", 9);
  // Until it is closed, the final name still holds the old file.
  EXPECT_EQ(testing_support::ReadFileText(path), "old contents");
  file.Close();
  EXPECT_EQ(testing_support::ReadFileText(path), "new contents");
  EXPECT_EQ(FilesIn(folder.path()), 1);
}

TEST(OutputFileWindows, OutputDroppedBeforeCloseLeavesNothingBehind) {
  testing_support::TempDir folder;
  auto kept = folder / "kept.dcm";
  testing_support::WriteFileText(kept, "caller's file");
  {
    TOutputFile file;
    file.Create(kept.string());
    file.Write("partial", 7);
  }
  EXPECT_EQ(testing_support::ReadFileText(kept), "caller's file");
  {
    TOutputFile file;
    file.Create((folder / "new.dcm").string());
    file.Write("partial", 7);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "new.dcm"));
  EXPECT_EQ(FilesIn(folder.path()), 1);
}

TEST(OutputFileWindows, MissingFolderIsReportedWithThePath) {
  testing_support::TempDir folder;
  std::string path = (folder / "missing" / "out.dcm").string();
  TOutputFile file;
  try {
    file.Create(path);
    FAIL() << "created a file in a missing folder";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u) << error.what();
  }
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
