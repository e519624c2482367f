/*
 * Checks how generated DICOM UIDs are put together: a root ending in a dot, a date text ending in
 * a dot, and an ending that tells the study, series and instance apart. The root and date text are
 * prepared first and then handed to GenerateMissingUids, which fills only the UIDs that are still
 * empty. Fixed texts stand in for the clock in most tests, so whole UIDs can be compared. The last
 * test puts a finished UID into an output path template.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "dicom/uid_generator.h"
#include "util/define_types.h"

namespace {

// The second part starts with the day plus 50: day 14 gives 64, followed by 08, 15, 30 and 123.
// The sum keeps that part from starting with a zero, which a UID component must not do.
const std::string DateText = "20261214.64081530123.";
const std::string DefaultRoot = "1.2.999.0.61.3.6.50.";

TDcmConvertData EmptyRecord(std::int32_t instanceNumber) {
  TDcmConvertData record;
  InitConvertData(record);
  record.InstanceNumber = instanceNumber;
  return record;
}

TEST(UidGenerator, DateTextFromOneClockReading) {
  TLocalTime time;
  time.year = 2026;
  time.month = 12;
  time.day = 14;
  time.hour = 8;
  time.minute = 15;
  time.second = 30;
  time.millisecond = 123;
  EXPECT_EQ(FormatUidDateText(time), DateText);

  // The smallest fields show the padding: day 1 gives 51, the time gives six zeros and millisecond
  // 7 gives 007.
  time.month = 1;
  time.day = 1;
  time.hour = 0;
  time.minute = 0;
  time.second = 0;
  time.millisecond = 7;
  EXPECT_EQ(FormatUidDateText(time), "20260101.51000000007.");
}

TEST(UidGenerator, DateTextOfTheClockHasTheFixedForm) {
  const std::string text = MakeUidDateText();
  ASSERT_EQ(text.size(), 21u) << text;
  EXPECT_EQ(text[8], '.');
  EXPECT_EQ(text[20], '.');
  // These are the positions of the 21 characters other than the two dots at 8 and 20.
  for (std::size_t index : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[index]))) << text;
  }
  // The day appears twice, plain at positions 6 and 7 and raised by 50 at 9 and 10. Both must come
  // from the same clock reading.
  const int dayNumber = std::stoi(text.substr(9, 2));
  EXPECT_EQ(dayNumber - 50, std::stoi(text.substr(6, 2))) << text;
}

// The results fit a dot being appended before double dots are replaced: "1.2.3." becomes "1.2.3.."
// and then "1.2.3." again, while an empty prefix leaves a lone dot.
TEST(UidGenerator, RootCollapsesDoubleDotsInOneScan) {
  EXPECT_EQ(MakeUidRoot("1.2.999.0.61.3.6.50"), DefaultRoot);
  EXPECT_EQ(MakeUidRoot("1.2.3."), "1.2.3.");
  EXPECT_EQ(MakeUidRoot(""), ".");
  EXPECT_EQ(MakeUidRoot("1..2"), "1.2.");
  // Three dots give two: each pair is replaced once, scanning left to right.
  EXPECT_EQ(MakeUidRoot("1...2"), "1..2.");
}

TEST(UidGenerator, GeneratesTheThreeUidsFromOneRootAndDateText) {
  TDcmConvertData record = EmptyRecord(1);
  GenerateMissingUids(record, DefaultRoot, DateText);
  EXPECT_EQ(record.SOPInstanceUID.view(), "1.2.999.0.61.3.6.50.20261214.64081530123.47914.400001");
  // 20 characters of root, 21 of date text and 12 of ending make 53.
  EXPECT_EQ(record.SOPInstanceUID.size(), 53u);
  EXPECT_EQ(record.StudyInstanceUID.view(), "1.2.999.0.61.3.6.50.20261214.64081530123.47912.21");
  EXPECT_EQ(record.SeriesInstanceUID.view(), "1.2.999.0.61.3.6.50.20261214.64081530123.47913.31");
}

// The final component is a 4 and the instance number's last five digits, padded with zeros. So
// 123456 gives 423456, the same ending that 23456 would give.
TEST(UidGenerator, InstanceNumberFillsTheLastFiveDigits) {
  struct TCase {
    std::int32_t instanceNumber;
    const char* ending;
  };
  for (const TCase& row : {TCase{123456, ".47914.423456"}, TCase{0, ".47914.400000"}, TCase{42, ".47914.400042"},
                           TCase{99999, ".47914.499999"}}) {
    TDcmConvertData record = EmptyRecord(row.instanceNumber);
    GenerateMissingUids(record, DefaultRoot, DateText);
    const std::string uid = record.SOPInstanceUID.str();
    // Guards the subtraction below, which would wrap around for a UID shorter than the ending.
    ASSERT_GE(uid.size(), std::string(row.ending).size());
    EXPECT_EQ(uid.substr(uid.size() - std::string(row.ending).size()), row.ending) << uid;
  }
}

TEST(UidGenerator, RootEndingInADotOrEmpty) {
  TDcmConvertData record = EmptyRecord(1);
  GenerateMissingUids(record, MakeUidRoot("1.2.3."), DateText);
  EXPECT_EQ(record.StudyInstanceUID.view(), "1.2.3.20261214.64081530123.47912.21");

  record = EmptyRecord(1);
  GenerateMissingUids(record, MakeUidRoot(""), DateText);
  EXPECT_EQ(record.SeriesInstanceUID.view(), ".20261214.64081530123.47913.31");
  EXPECT_EQ(record.SOPInstanceUID.view(), ".20261214.64081530123.47914.400001");
}

// Only an empty UID counts as missing. Blanks are a given value and are not trimmed, while the
// untouched series UID is still generated.
TEST(UidGenerator, GivenUidsAreKeptEvenWhenBlank) {
  TDcmConvertData record = EmptyRecord(1);
  record.SOPInstanceUID = " 1.2.3 ";
  record.StudyInstanceUID = "   ";
  GenerateMissingUids(record, DefaultRoot, DateText);
  EXPECT_EQ(record.SOPInstanceUID.view(), " 1.2.3 ");
  EXPECT_EQ(record.StudyInstanceUID.view(), "   ");
  EXPECT_EQ(record.SeriesInstanceUID.view(), "1.2.999.0.61.3.6.50.20261214.64081530123.47913.31");
}

// 119 digits and the added dot make 120 characters, so only the first 8 of the date text fit into
// 128. The ending that tells the UIDs apart is cut off entirely.
TEST(UidGenerator, LongRootIsCutToTheFieldWidth) {
  const std::string root = MakeUidRoot(std::string(119, '1'));
  TDcmConvertData record = EmptyRecord(1);
  GenerateMissingUids(record, root, DateText);
  EXPECT_EQ(record.SOPInstanceUID.size(), 128u);
  EXPECT_EQ(record.SOPInstanceUID.view(), (root + DateText).substr(0, 128));
}

// Both percent signs are needed for a match, other placeholder names stay as they are, and the UID
// goes in with its blanks.
TEST(UidGenerator, PlaceholderReplacedInAnyLetterCaseEveryTime) {
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("/out/%imageinstanceuid%.dcm", "1.2.3"), "/out/1.2.3.dcm");
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("/out/%ImageInstanceUID%/%IMAGEINSTANCEUID%.dcm", "9.8"),
            "/out/9.8/9.8.dcm");
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("/out/%SOPInstanceUID%.dcm", "9.8"), "/out/%SOPInstanceUID%.dcm");
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("/out/image.dcm", "9.8"), "/out/image.dcm");
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("%ImageInstanceUID", "9.8"), "%ImageInstanceUID");
  EXPECT_EQ(ReplaceImageInstanceUidPlaceholder("/o/%imageINSTANCEuid%", " 1.2 "), "/o/ 1.2 ");
}

}  // namespace
