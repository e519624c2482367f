// The settings file as read from disk: read whole up to its size limit,
// whatever the size of the pieces it is read in, and nothing past the limit.
#include <gtest/gtest.h>

#include <string>

#include "platform/profile_reader.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

// A comment line of exactly `bytes` bytes, newline included.
std::string CommentOf(std::size_t bytes) { return "; " + std::string(bytes - 3, 'x') + "\n"; }

TEST(ProfileFile, ReadsSettingsFoundAtAnyPlaceBeforeTheLimit) {
  const TempDir folder;
  struct Case {
    std::size_t commentBytes;  // how far into the file the section starts
  };
  // Within the first piece, across a piece boundary, and far into the file.
  for (const Case& test : {Case{64}, Case{16384 - 5}, Case{16384 * 3 + 7}, Case{900000}}) {
    SCOPED_TRACE(test.commentBytes);
    WriteFileText(folder / "Tavrune.ini", CommentOf(test.commentBytes) + "[Tavrune]\nLogLevel=7\nName=last\n");
    const TProfileReader reader((folder / "Tavrune.ini").string());
    EXPECT_EQ(reader.ReadString("Tavrune", "LogLevel", "none"), "7");
    EXPECT_EQ(reader.ReadString("Tavrune", "Name", "none"), "last");
  }
}

TEST(ProfileFile, IgnoresWhatLiesPastTheLimit) {
  const TempDir folder;
  const std::string head = "[Tavrune]\nBefore=yes\n";
  const std::string filler = CommentOf(TProfileReader::MaxFileBytes - head.size());
  WriteFileText(folder / "Tavrune.ini", head + filler + "After=yes\n");
  const TProfileReader reader((folder / "Tavrune.ini").string());
  EXPECT_EQ(reader.ReadString("Tavrune", "Before", "no"), "yes");
  EXPECT_EQ(reader.ReadString("Tavrune", "After", "no"), "no");
}

TEST(ProfileFile, AMissingFileGivesTheDefaults) {
  const TempDir folder;
  const TProfileReader reader((folder / "absent.ini").string());
  EXPECT_EQ(reader.ReadString("Tavrune", "LogLevel", "default"), "default");
}

}  // namespace
