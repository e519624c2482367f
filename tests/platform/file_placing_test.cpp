// Giving a file a new name without replacing anything: the name is had only when
// nothing is there, and the file keeps its first name too, so a caller killed
// right after can still tell that it was placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_checks.h"
#include "platform/file_placing.h"
#include "platform/file_stamp.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

TEST(FilePlacing, AFreeNameIsTakenAndTheFileKeepsItsFirstName) {
  testing_support::TempDir temp;
  WriteFileText(temp / "staged", "picture");
  ASSERT_EQ(PlaceUnderNewName((temp / "staged").string(), (temp / "final").string()), TPlaceResult::Placed);
  EXPECT_EQ(ReadFileText(temp / "final"), "picture");
  EXPECT_TRUE(IsSameFile((temp / "staged").string(), (temp / "final").string()));
}

TEST(FilePlacing, ANameTakenByAnythingIsLeftAsItIs) {
  struct TCase {
    const char* what;
    void (*plant)(const fs::path& at);
  };
  const TCase cases[] = {
      {"a file", [](const fs::path& at) { WriteFileText(at, "someone's"); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
#ifndef _WIN32
      // Windows accounts may not make links at all.
      {"a link to nowhere", [](const fs::path& at) { fs::create_symlink(at.parent_path() / "nowhere", at); }},
#endif
  };
  for (const TCase& taken : cases) {
    SCOPED_TRACE(taken.what);
    testing_support::TempDir temp;
    WriteFileText(temp / "staged", "picture");
    taken.plant(temp / "final");
    EXPECT_EQ(PlaceUnderNewName((temp / "staged").string(), (temp / "final").string()), TPlaceResult::NameTaken);
    EXPECT_EQ(ReadFileText(temp / "staged"), "picture");
    EXPECT_FALSE(fs::exists(temp / "nowhere"));  // nothing written through the link
    if (fs::is_regular_file(temp / "final")) {
      EXPECT_EQ(ReadFileText(temp / "final"), "someone's");
    }
  }
}

TEST(FileStamp, SizeAndLastChangeTellAChangedFile) {
  testing_support::TempDir temp;
  WriteFileText(temp / "source", "12345");
  // Both times set the same way, so a clock read at a coarser grain cannot blur them.
  const fs::file_time_type first = fs::last_write_time(temp / "source");
  fs::last_write_time(temp / "source", first);
  const TFileStamp before = FileStampOf((temp / "source").string());
  ASSERT_TRUE(before.found);
  EXPECT_EQ(before.size, 5u);
  fs::last_write_time(temp / "source", first + std::chrono::seconds(3));
  const TFileStamp after = FileStampOf((temp / "source").string());
  EXPECT_EQ(after.size, 5u);
  // Nanoseconds on POSIX, 100 ns ticks on Windows.
#ifdef _WIN32
  EXPECT_EQ(after.modified - before.modified, 30000000);
#else
  EXPECT_EQ(after.modified - before.modified, 3000000000);
#endif
  EXPECT_FALSE(FileStampOf((temp / "missing").string()).found);
  fs::create_directory(temp / "folder");
  EXPECT_FALSE(FileStampOf((temp / "folder").string()).found);
}

}  // namespace
