// Output paths on Windows: "\" separates folders as "/" does, for the refusals too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dicom/output_target.h"
#include "support/test_support.h"

namespace {

TEST(OutputTargetWindows, PlaceholderValuesThatLeaveTheFileNameBetweenBackslashes) {
  struct TCase {
    std::string templatePath, uid;
    bool refused;
  };
  // The value is judged by where it leads once in place: "..\..\escaped" climbs out of D:\out, and
  // "." or ".." filling a whole path part names a folder, while the dots in "1.2" do no harm. The
  // row mixing "/" and "\" checks that either one bounds a part.
  const TCase cases[] = {
      {"D:\\out\\%ImageInstanceUID%.dcm", "1.2.3.4", false},
      {"D:\\out\\%ImageInstanceUID%.dcm", "..\\..\\escaped", true},
      {"D:\\out\\%ImageInstanceUID%", "..", true},
      {"D:\\out\\%ImageInstanceUID%", ".", true},
      {"D:\\out\\%ImageInstanceUID%\\x.dcm", "..", true},
      {"D:\\out/%ImageInstanceUID%\\x.dcm", "..", true},
      {"D:\\out\\%ImageInstanceUID%\\x.dcm", "1.2", false},
      {"D:\\out\\..\\%ImageInstanceUID%.dcm", "1.2", false},  // the caller's own ".." stays the caller's
  };
  for (const auto& row : cases) {
    // An empty string means the path is accepted; otherwise the text is the refusal, and it quotes
    // the UID rather than the path.
    const std::string refusal = PlaceholderRefusal(row.templatePath, row.uid);
    EXPECT_EQ(!refusal.empty(), row.refused) << row.templatePath << " with " << row.uid;
    if (row.refused) {
      EXPECT_EQ(refusal, "SOP instance UID(" + row.uid + ") would leave the output file name, not written");
    }
  }
}

TEST(OutputTargetWindows, SourceAndFoldersAreRefusedWhateverTheDelimiter) {
  testing_support::TempDir temp;
  const std::string base = temp.path().string();
  const std::string source = base + "\\eye.jpg";
  testing_support::WriteFileText(source, "jpeg");
  std::filesystem::create_directory(temp / "folder");
  testing_support::WriteFileText(temp / "old.dcm", "old");
  // Three spellings of one file: as given, with "/" before the name, and by way of a subfolder and
  // back. Comparing the strings alone would miss the last two.
  const std::string sourceRefusals[] = {source, base + "/eye.jpg", base + "\\folder\\..\\eye.jpg"};
  for (const auto& path : sourceRefusals)
    EXPECT_EQ(OutputPathRefusal(path, source), "Output file(" + path + ") is the source file, not replaced");
  // "new" does not exist, so its closing backslash alone marks it as a folder. NUL is the Windows
  // null device, not a file on disk.
  const std::string kindRefusals[] = {base + "\\folder", base + "\\folder\\", base + "\\new\\", "NUL"};
  for (const auto& path : kindRefusals)
    EXPECT_EQ(OutputPathRefusal(path, source), "Output file(" + path + ") is not a regular file, not replaced");
  // An existing regular file other than the source may be replaced, and a name not yet taken is
  // accepted too.
  EXPECT_EQ(OutputPathRefusal(base + "\\old.dcm", source), "");
  EXPECT_EQ(OutputPathRefusal(base + "\\new.dcm", source), "");
}

}  // namespace
