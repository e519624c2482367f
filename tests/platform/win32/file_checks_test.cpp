// Path kinds and file identity on Windows: both delimiters, devices, hard links.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_checks.h"
#include "support/test_support.h"

namespace {

// Each kind is checked through PathKindOf and then IsRegularFile, which must hold for the regular
// file alone.
TEST(FileChecksWindows, KindsOfPaths) {
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "eye.jpg", "jpeg");
  std::filesystem::create_directory(folder / "sub");
  // The trailing backslash lets names be appended directly; the sub/../ path below then mixes both
  // delimiters.
  const std::string base = folder.path().string() + "\\";
  EXPECT_EQ(PathKindOf(base + "eye.jpg"), TPathKind::RegularFile);
  EXPECT_EQ(PathKindOf(base + "sub"), TPathKind::Folder);
  EXPECT_EQ(PathKindOf(base + "missing.jpg"), TPathKind::Missing);
  EXPECT_EQ(PathKindOf(""), TPathKind::Missing);
  // NUL names the null device, not a file in the current folder, so it exists but is neither file
  // nor folder.
  EXPECT_EQ(PathKindOf("NUL"), TPathKind::Other);
  EXPECT_TRUE(IsRegularFile(base + "eye.jpg"));
  EXPECT_TRUE(IsRegularFile(base + "sub/../eye.jpg"));
  EXPECT_FALSE(IsRegularFile(base + "sub"));
  EXPECT_FALSE(IsRegularFile("NUL"));
  EXPECT_FALSE(IsRegularFile(base + "missing.jpg"));
}

// The hard link has an unrelated name and extension, and other.jpg has the same content as
// eye.jpg. Comparing path text or bytes would therefore give wrong answers; only the identity of
// the file itself decides.
TEST(FileChecksWindows, OneFileHoweverSpelledOrLinked) {
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "eye.jpg", "jpeg");
  testing_support::WriteFileText(folder / "other.jpg", "jpeg");
  std::filesystem::create_directory(folder / "sub");
  const std::string base = folder.path().string();
  const std::string source = base + "\\eye.jpg";
  ASSERT_TRUE(CreateHardLinkA((base + "\\hard.dcm").c_str(), source.c_str(), nullptr));
  EXPECT_TRUE(IsSameFile(source, source));
  EXPECT_TRUE(IsSameFile(source, base + "/eye.jpg"));
  EXPECT_TRUE(IsSameFile(source, base + "\\sub\\..\\eye.jpg"));
  EXPECT_TRUE(IsSameFile(source, base + "\\hard.dcm"));
  EXPECT_FALSE(IsSameFile(source, base + "\\other.jpg"));
  // A path that cannot be found matches nothing, and neither does an empty one.
  EXPECT_FALSE(IsSameFile(source, base + "\\missing.jpg"));
  EXPECT_FALSE(IsSameFile(source, ""));
}

// The result tells whether something was removed, so a missing file gives false as a folder does.
TEST(FileChecksWindows, OnlyFilesAndLinksAreRemoved) {
  testing_support::TempDir folder;
  testing_support::WriteFileText(folder / "old.dcm", "old");
  std::filesystem::create_directory(folder / "sub");
  EXPECT_TRUE(RemoveFileOrLink((folder / "old.dcm").string()));
  EXPECT_FALSE(std::filesystem::exists(folder / "old.dcm"));
  EXPECT_FALSE(RemoveFileOrLink((folder / "sub").string()));
  // The folder is empty, so a plain directory removal would have succeeded; it must survive the
  // refusal.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
  EXPECT_FALSE(RemoveFileOrLink((folder / "missing.dcm").string()));
  EXPECT_FALSE(RemoveFileOrLink("NUL"));
}

}  // namespace
