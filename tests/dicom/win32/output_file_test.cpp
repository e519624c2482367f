// The Windows output file: written under a temporary name, flushed, then moved
// over the final name in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/exception.h"
#include "platform/output_file.h"
#include "support/test_support.h"

namespace {

// Counts the folder's direct entries, subfolders included, so a temporary file left beside the
// output shows up as one entry too many.
int FilesIn(const std::filesystem::path& folder) {
  int count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(OutputFileWindows, CommittedOutputReplacesTheOldFileWhole) {
  testing_support::TempDir folder;
  auto path = folder / "out.dcm";
  testing_support::WriteFileText(path, "old contents");
  TOutputFile file;
  file.Create(path.string());
  // Write and WriteStream must append to the same file in call order: 3 bytes and then 9, the
  // terminating nulls not counted, give "new contents".
  file.Write("new", 3);
  file.WriteStream(" contents", 9);
  // Until it is committed, the final name still holds the old file; the temporary
  // file is in the same folder, so the move never crosses volumes.
  EXPECT_EQ(testing_support::ReadFileText(path), "old contents");
  EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), folder.path());
  EXPECT_TRUE(std::filesystem::exists(file.TemporaryPath()));
  file.Commit();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(testing_support::ReadFileText(path), "new contents");
  // One entry means the temporary name is gone as well: the file was moved, not copied.
  EXPECT_EQ(FilesIn(folder.path()), 1);
}

TEST(OutputFileWindows, OutputDroppedBeforeCommitLeavesNothingBehind) {
  testing_support::TempDir folder;
  auto kept = folder / "kept.dcm";
  testing_support::WriteFileText(kept, "caller's file");
  {
    // The inner block ends the object's life without a Commit, so the checks after it see what the
    // destructor left.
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
  // Only kept.dcm remains, so neither dropped output left its temporary file under any name.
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
    // rfind from position 0 can match only at the start, so this is a prefix test; the reason that
    // follows the path is left open.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u) << error.what();
  }
  EXPECT_FALSE(file.IsOpen());
}

TEST(OutputFileWindows, FolderAtTheFinalPathIsRefusedAndNothingIsLeft) {
  testing_support::TempDir folder;
  std::filesystem::create_directory(folder / "taken");
  TOutputFile file;
  // The same folder is named without and with a closing backslash. One object takes both refusals
  // and is then used for "late", so a refused Create must leave it fit for another.
  for (const std::string& path : {(folder / "taken").string(), (folder / "taken").string() + "\\"}) {
    EXPECT_THROW(file.Create(path), Exception) << path;
    EXPECT_FALSE(file.IsOpen());
  }
  // A folder that appears while the file is written is still not replaced.
  file.Create((folder / "late").string());
  file.Write("data", 4);
  // Made after Create succeeded, so only Commit can notice it.
  std::filesystem::create_directory(folder / "late");
  try {
    file.Commit();
    FAIL() << "replaced a folder";
  } catch (const Exception& error) {
    // Commit names the final path in its error, not the temporary one.
    EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"" + (folder / "late").string() + "\". ", 0), 0u)
        << error.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "late"));
  // The two entries are "taken" and "late". The object is still alive here, so the failed Commit
  // itself must have removed the temporary file.
  EXPECT_EQ(FilesIn(folder.path()), 2);
}

TEST(OutputFileWindows, CommitWithoutAFileRaises) {
  TOutputFile file;
  EXPECT_THROW(file.Commit(), Exception);
}

}  // namespace
