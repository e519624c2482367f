// The install's own number in generated UIDs: what a kept file may hold, where
// it is kept when a place cannot serve, instances that start together, and the
// UIDs' width with the number in them.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "dicom/dicom_test_support.h"
#include "dicom/uid_generator.h"
#include "dicom/uid_install.h"
#include "dicom/writer_settings.h"
#include "support/test_support.h"
#include "util/define_types.h"

using dicom_test::TDicomWriterTest;

namespace {

// The start prefix with its closing dot, the form in which a root is joined to what follows.
const std::string StartRoot = std::string(StartUidPrefix) + ".";

// One line end, "\n" or "\r\n", may follow the digits; a lone "\r" or a second newline makes the
// text invalid. A leading zero is refused because the number becomes a UID component of its own.
TEST(UidInstall, KeptTextIsANumberOfTenDigitsNotStartingWithZero) {
  struct TCase {
    std::string text;
    bool valid;
  };
  const TCase cases[] = {
      {"1234567890", true},     {"1234567890\n", true},   {"9999999999\r\n", true}, {"1000000000", true},
      {"0123456789", false},    {"123456789", false},     {"12345678901", false},   {"", false},
      {"\n", false},            {"12345 67890", false},   {"123456789a", false},    {" 1234567890", false},
      {"1234567890\n\n", false}, {"1234567890\r", false}, {"-123456789", false},
  };
  for (const TCase& row : cases) {
    const std::optional<std::string> parsed = ParseInstallNumber(row.text);
    EXPECT_EQ(parsed.has_value(), row.valid) << "[" << row.text << "]";
    if (row.valid && parsed) {
      EXPECT_EQ(*parsed, row.text.substr(0, 10));
    }
  }
}

// A thousand draws form 499500 pairs, so two equal numbers among nine thousand million turn up in
// about one run of 18000. The bound of 999 still lets one such pair pass.
TEST(UidInstall, DrawnNumbersAreValidAndSpread) {
  std::set<std::string> drawn;
  for (int draw = 0; draw < 1000; ++draw) {
    const std::string number = DrawInstallNumber();
    ASSERT_TRUE(ParseInstallNumber(number).has_value()) << number;
    drawn.insert(number);
  }
  // Nine thousand million numbers: a thousand draws that meet come from no random source.
  EXPECT_GE(drawn.size(), 999u);
}

class UidInstallFiles : public TDicomWriterTest {};

// The first call draws a number and writes it with a newline; the later calls must read that file
// instead of drawing again. The empty log shows that creating the file is no cause for a warning.
TEST_F(UidInstallFiles, AMissingFileIsGivenANumberThatLaterRunsKeep) {
  const std::string file = (temp_ / "exe" / "Tavrune.install").string();
  const std::string number = KeptInstallNumber({file});
  ASSERT_TRUE(ParseInstallNumber(number).has_value()) << number;
  EXPECT_EQ(testing_support::ReadFileText(file), number + "\n");
  for (int run = 0; run < 3; ++run) EXPECT_EQ(KeptInstallNumber({file}), number);
  EXPECT_TRUE(LogLines().empty());
}

// Places are tried in the order given. Foreign text in the first one is neither used nor
// overwritten, and the number goes to the second place.
TEST_F(UidInstallFiles, AFileThatCannotServeLeavesTheNumberToTheNextPlace) {
  struct TCase {
    std::string name;
    std::string content;  // written into the first place when not empty
    bool damaged;         // the first place holds something else: left as it is, with a warning
  };
  const TCase cases[] = {
      {"a folder where the file would be", "", false},
      {"someone else's text", "not a number\n", true},
      {"a number with a leading zero", "0123456789\n", true},
  };
  for (const TCase& row : cases) {
    testing_support::TempDir places;
    const auto first = places / "first.install";
    // Empty content stands for the folder case: a directory takes the name, so no file can be
    // opened there.
    if (row.content.empty())
      std::filesystem::create_directory(first);
    else
      testing_support::WriteFileText(first, row.content);
    // The test does not create these folders, so finding the number there also shows that missing
    // parent folders are made.
    const auto second = places / "user" / "tavrune" / "host.install";

    const std::string number = KeptInstallNumber({first.string(), second.string()});
    ASSERT_TRUE(ParseInstallNumber(number).has_value()) << row.name;
    EXPECT_EQ(testing_support::ReadFileText(second), number + "\n") << row.name;
    if (!row.content.empty()) {
      EXPECT_EQ(testing_support::ReadFileText(first), row.content) << row.name;
    }
    bool warned = false;
    // Looking for this row's own path ties the warning to the damaged file and not to some other
    // message.
    for (const auto& [letter, text] : LogLines())
      warned = warned || (letter == "W" && text.find(first.string()) != std::string::npos);
    EXPECT_EQ(warned, row.damaged) << row.name;
  }
}

TEST_F(UidInstallFiles, NoPlaceToKeepANumberGivesOneForTheRunWithAWarning) {
  testing_support::TempDir places;
  // A plain file where a folder would have to be: nothing can be made below it.
  testing_support::WriteFileText(places / "blocked", "x");
  // With nowhere to keep it, the number is still valid but lasts for one call only. The second
  // call therefore draws another, and the empty path in the first list counts as no place.
  const std::string unusable = (places / "blocked" / "Tavrune.install").string();
  const std::string number = KeptInstallNumber({unusable, ""});
  ASSERT_TRUE(ParseInstallNumber(number).has_value()) << number;
  EXPECT_NE(KeptInstallNumber({unusable}), number);
  int warnings = 0;
  for (const auto& [letter, text] : LogLines())
    if (letter == "W" && text.find("drawn for this run alone") != std::string::npos) ++warnings;
  // One warning for each call, not for each place: the first call had two places and still warns
  // once.
  EXPECT_EQ(warnings, 2);
}

// Eight threads race to create the same file. Whichever number ends up in it must be returned to
// all of them, or UIDs of one install would carry different numbers.
TEST(UidInstall, InstancesStartingTogetherAgreeOnOneNumber) {
  testing_support::TempDir folder;
  const std::string file = (folder / "Tavrune.install").string();
  std::vector<std::future<std::string>> runs;
  // The async policy forces separate threads; the default one could run the calls one after
  // another inside get(). Capturing file by reference holds because the futures are collected
  // before it goes out of scope.
  for (int run = 0; run < 8; ++run)
    runs.push_back(std::async(std::launch::async, [&file] { return KeptInstallNumber({file}); }));
  std::set<std::string> numbers;
  for (auto& run : runs) numbers.insert(run.get());
  ASSERT_EQ(numbers.size(), 1u);
  EXPECT_EQ(testing_support::ReadFileText(file), *numbers.begin() + "\n");
}

// The number is asked for through a callback, and the counter shows that this happens only for the
// exact start prefix. Even the same prefix with a closing dot is taken as a root of the user's own
// and stays without a number.
TEST(UidInstall, OnlyTheStartRootGetsTheNumber) {
  struct TCase {
    std::string prefix, root;
    bool asked;
  };
  const TCase cases[] = {
      {std::string(StartUidPrefix), StartRoot + "1234567890.", true},
      {"1.2.3", "1.2.3.", false},
      {"1.2.3.", "1.2.3.", false},
      {StartRoot, StartRoot, false},
      {"", ".", false},
  };
  for (const TCase& row : cases) {
    int asked = 0;
    EXPECT_EQ(GeneratedUidRoot(row.prefix, [&asked] { ++asked; return std::string("1234567890"); }), row.root)
        << row.prefix;
    EXPECT_EQ(asked, row.asked ? 1 : 0) << row.prefix;
  }
}

// A DICOM UID may have at most 64 characters, and the instance UID uses them all: 20 for the start
// root, 11 for the number and its dot, 21 for the date text and 12 for the ending. A longer prefix
// or install number would break the limit.
TEST(UidInstall, GeneratedUidsStayWithinSixtyFourCharacters) {
  // The widest date text the clock can give and instance numbers of every width.
  TLocalTime widest;
  widest.year = 9999;
  widest.month = 12;
  widest.day = 31;
  widest.hour = 23;
  widest.minute = 59;
  widest.second = 59;
  widest.millisecond = 999;
  const std::string root = GeneratedUidRoot(std::string(StartUidPrefix), [] { return std::string("9999999999"); });
  // Negative and extreme values are included because a minus sign or an extra digit would change
  // the width, which must be exactly 64 for the instance UID.
  for (std::int32_t instanceNumber : {0, 1, 99999, 123456, INT_MAX, -1, INT_MIN}) {
    TDcmConvertData record;
    InitConvertData(record);
    record.InstanceNumber = instanceNumber;
    GenerateMissingUids(record, root, FormatUidDateText(widest));
    EXPECT_EQ(record.SOPInstanceUID.view().size(), 64u) << record.SOPInstanceUID.view();
    EXPECT_LE(record.StudyInstanceUID.view().size(), 64u);
    EXPECT_LE(record.SeriesInstanceUID.view().size(), 64u);
    // The study UID ends in 8 characters instead of 12 and so has 60. Day 31 appears as 81 in the
    // date text.
    EXPECT_EQ(record.StudyInstanceUID.view(), "1.2.999.0.61.3.6.50.9999999999.99991231.81235959999.47912.21");
  }
}

}  // namespace
