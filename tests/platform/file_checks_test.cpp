// Kinds of paths, file identity and the removal that never takes a folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_checks.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Every test gets its own temporary folder with regular files, a folder, a fifo and symbolic
// links. The same data is reachable as "file", through the symbolic link "link" and as "hardlink",
// while "dangling" points to a name that is never created. Tests can therefore remove entries
// without affecting one another.
class FileChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteFileText(temp_ / "file", "data");
    fs::create_directory(temp_ / "folder");
    // A failed assertion in SetUp keeps the test body from running, so no test works on a folder
    // without its fifo.
    ASSERT_EQ(mkfifo((temp_ / "fifo").c_str(), 0600), 0);
    fs::create_symlink(temp_ / "file", temp_ / "link");
    fs::create_symlink(temp_ / "folder", temp_ / "folderlink");
    fs::create_symlink(temp_ / "nowhere", temp_ / "dangling");
    fs::create_hard_link(temp_ / "file", temp_ / "hardlink");
  }
  std::string Path(const std::string& name) const { return (temp_ / name).string(); }

  testing_support::TempDir temp_;
};

TEST_F(FileChecks, KindsAndRegularFiles) {
  struct TCase {
    std::string name;
    TPathKind kind;
    bool regular;
  };
  // PathKindOf judges the link itself, while IsRegularFile follows it: "link" is a SymbolicLink
  // and still regular, but "folderlink" and "dangling" are not. A name below a regular file counts
  // as Missing.
  const TCase cases[] = {{"file", TPathKind::RegularFile, true},     {"hardlink", TPathKind::RegularFile, true},
                         {"link", TPathKind::SymbolicLink, true},    {"folderlink", TPathKind::SymbolicLink, false},
                         {"dangling", TPathKind::SymbolicLink, false}, {"folder", TPathKind::Folder, false},
                         {"folder/", TPathKind::Folder, false},      {"fifo", TPathKind::Other, false},
                         {"missing", TPathKind::Missing, false},     {"file/below", TPathKind::Missing, false}};
  for (const auto& row : cases) {
    EXPECT_EQ(PathKindOf(Path(row.name)), row.kind) << row.name;
    EXPECT_EQ(IsRegularFile(Path(row.name)), row.regular) << row.name;
  }
  EXPECT_EQ(PathKindOf("/dev/null"), TPathKind::Other);
  EXPECT_FALSE(IsRegularFile("/dev/null"));
  EXPECT_EQ(PathKindOf(""), TPathKind::Missing);
  EXPECT_FALSE(IsRegularFile(""));
}

TEST_F(FileChecks, SameFileHoweverSpelledOrLinked) {
  for (const std::string other : {"file", "link", "hardlink", "folder/../file", "./file"})
    EXPECT_TRUE(IsSameFile(Path("file"), Path(other))) << other;
  for (const std::string other : {"folder", "missing", "dangling", "fifo"})
    EXPECT_FALSE(IsSameFile(Path("file"), Path(other))) << other;
  // Equal spelling is not enough: a path that leads to no file is not the same file as anything,
  // even itself.
  EXPECT_FALSE(IsSameFile(Path("missing"), Path("missing")));
  EXPECT_FALSE(IsSameFile("", Path("file")));
}

TEST_F(FileChecks, RemovalTakesFilesAndLinksOnly) {
  EXPECT_TRUE(RemoveFileOrLink(Path("link")));
  // Removing a link must leave its target alone, so the links go while their targets still exist
  // to be checked.
  EXPECT_TRUE(fs::exists(temp_ / "file"));
  EXPECT_TRUE(RemoveFileOrLink(Path("folderlink")));
  EXPECT_TRUE(fs::is_directory(temp_ / "folder"));
  EXPECT_TRUE(RemoveFileOrLink(Path("hardlink")));
  EXPECT_TRUE(RemoveFileOrLink(Path("file")));
  EXPECT_FALSE(fs::exists(temp_ / "file"));
  // A trailing slash does not get a folder removed, and a fifo is refused although it is not a
  // folder. A missing name returns false too.
  for (const std::string name : {"folder", "folder/", "fifo", "missing"}) EXPECT_FALSE(RemoveFileOrLink(Path(name))) << name;
  EXPECT_TRUE(fs::is_directory(temp_ / "folder"));
  EXPECT_TRUE(fs::is_fifo(temp_ / "fifo"));
}

}  // namespace
