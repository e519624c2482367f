// Which output paths the writer refuses: the source itself, non-files, and SOP
// instance UIDs that would lead out of the file name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dicom/output_target.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What counts is the path after the UID has been put in, not the UID alone. A UID of ".." passes
// in front of ".dcm", but as a whole path component it would name the parent folder. A UID of "."
// behind the template's own dot gives "/out/..", so that row is refused too. The lower-case row
// shows that the placeholder is matched without regard to letter case.
TEST(OutputTarget, PlaceholderValuesThatLeaveTheFileName) {
  struct TCase {
    std::string templatePath, uid;
    bool refused;
  };
  const TCase cases[] = {
      {"/out/%ImageInstanceUID%.dcm", "1.2.3.4", false},
      {"/out/%ImageInstanceUID%.dcm", "../../escaped", true},
      {"/out/%ImageInstanceUID%.dcm", "a/b", true},
      {"/out/%ImageInstanceUID%.dcm", "a\\b", true},
      {"/out/%ImageInstanceUID%.dcm", "..", false},  // makes "...dcm", a plain name
      {"/out/%imageinstanceuid%", "..", true},
      {"/out/%ImageInstanceUID%", ".", true},
      {"/out/.%ImageInstanceUID%", ".", true},
      {"/out/%ImageInstanceUID%/x.dcm", "..", true},
      {"/out/%ImageInstanceUID%/x.dcm", "1.2", false},
      {"/out/../%ImageInstanceUID%.dcm", "1.2", false},  // the caller's own ".." stays the caller's
      {"/out/plain.dcm", "../x", false},                  // no placeholder: the UID names nothing
      {"%ImageInstanceUID%", "1.2 3", false},
  };
  for (const auto& row : cases) {
    const std::string refusal = PlaceholderRefusal(row.templatePath, row.uid);
    EXPECT_EQ(!refusal.empty(), row.refused) << row.templatePath << " with " << row.uid;
    if (row.refused) {
      EXPECT_EQ(refusal, "SOP instance UID(" + row.uid + ") would leave the output file name, not written");
    }
  }
}

// Hard and symbolic links reach the source under other names, so comparing path texts would not
// pass these rows. The source has to be written first, because a hard link needs an existing file.
TEST(OutputTarget, SourceAndNonFilesAreRefused) {
  testing_support::TempDir temp;
  const std::string source = (temp / "eye.jpg").string();
  testing_support::WriteFileText(source, "jpeg");
  fs::create_symlink(source, temp / "link.dcm");
  fs::create_hard_link(source, temp / "hard.dcm");
  fs::create_directory(temp / "folder");
  // Asserted, because without the pipe the "fifo" row would test a path that does not exist, and
  // such a path is accepted, as "new.dcm" shows.
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  testing_support::WriteFileText(temp / "old.dcm", "old");
  // A link is no reason for refusal in itself: this one leads to a regular file other than the
  // source and is accepted.
  fs::create_symlink(temp / "old.dcm", temp / "oldlink.dcm");
  struct TCase {
    std::string name;
    std::string refusal;  // "source", "kind" or empty
  };
  const TCase cases[] = {{"eye.jpg", "source"}, {"link.dcm", "source"}, {"hard.dcm", "source"},
                         {"folder/../eye.jpg", "source"}, {"folder", "kind"}, {"folder/", "kind"},
                         {"fifo", "kind"},        {"old.dcm", ""},        {"oldlink.dcm", ""},
                         {"new.dcm", ""}};
  for (const auto& row : cases) {
    const std::string path = (temp / row.name).string();
    const std::string refusal = OutputPathRefusal(path, source);
    if (row.refusal == "source")
      EXPECT_EQ(refusal, "Output file(" + path + ") is the source file, not replaced");
    else if (row.refusal == "kind")
      EXPECT_EQ(refusal, "Output file(" + path + ") is not a regular file, not replaced");
    else
      EXPECT_EQ(refusal, "") << row.name;
  }
  // With an empty source there is nothing to protect, so an existing regular file stays
  // acceptable.
  EXPECT_EQ(OutputPathRefusal((temp / "old.dcm").string(), ""), "");
  // A device exists but is not a regular file.
  EXPECT_EQ(OutputPathRefusal("/dev/null", source), "Output file(/dev/null) is not a regular file, not replaced");
}

}  // namespace
