/*
 * Matches generated sample documents against one regular expression that spells out the fixed text
 * and captures the varying values. The tests pick those values by group name, compare them with
 * each other and with the local clock, and generate further samples to tell fixed values from
 * drawn ones. Since the values are random, the checks are on form, range and difference, not on
 * exact content.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "command/sample_p1_document.h"
#include "platform/code_page.h"
#include "util/define_types.h"

namespace {

// The whole text must match, including the space before the class UID. The name group accepts
// anything but a quote, because its bytes depend on the process code page.
const std::regex SampleForm(
    "<XML><VAUN><EXEPIN DICOMType=\"1000\">"
    "<Patient PatientID=\"([0-9]{8})\" PatientName=\"([^\"]*)\" PatientSex=\"([MF])\" PatientDOB=\"([0-9]{8})\">"
    "</Patient>"
    "<Study StudyDate=\"([0-9]{8})\" StudyTime=\"([0-9]{6})\" StudyID=\"([0-9]{8})\" "
    "AccessionNumber=\"([0-9]{8})\" SOPClassUID=\" 1\\.2\\.840\\.10008\\.5\\.1\\.4\\.1\\.1\\.7\"></Study>"
    "<Series SeriesDate=\"([0-9]{8})\" SeriesTime=\"([0-9]{6})\" SeriesNumber=\"([0-9]{8})\" Modality=\"OP\" "
    "InstitutionName=\"Sorvell IT Co\\., Ltd\\.\" ModelName=\"Data Convertor\" Manufacturer=\"QX-NAVE\"></Series>"
    "<Image InstanceNumber=\"1\" Laterality=\"L\" ImageLaterality=\"B\" BurnedInAnnotation=\"#NULL#\" "
    "SamplesPerPixel=\"1\" Rows=\"1000\" Columns=\"512\" BitAllocated=\"16\" BitStored=\"16\" HighBit=\"15\">"
    "</Image></EXEPIN></VAUN></XML>");

// Group 0 is the whole match, so counting starts at 1. The order must follow the parentheses in
// SampleForm; a new group in the middle shifts all names after it.
enum Group { PatientId = 1, PatientName, PatientSex, PatientDob, StudyDate, StudyTime, StudyId, Accession,
             SeriesDate, SeriesTime, SeriesNumber };

int YearOf(const std::string& date) { return std::stoi(date.substr(0, 4)); }

TEST(SampleP1Document, HasTheFixedFormAndSharesDateAndTime) {
  // The match keeps iterators into this string, so it must outlive the match.
  std::string sample = BuildSampleP1Xml();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(sample, match, SampleForm)) << sample;
  EXPECT_EQ(match[StudyDate], match[SeriesDate]);
  EXPECT_EQ(match[StudyTime], match[SeriesTime]);

  int thisYear = ReadLocalClock().year;
  EXPECT_LE(YearOf(match[StudyDate]), thisYear);
  // With 2024 as this year, study years 2020 to 2024 pass, and birth years 1925 to 2024 below.
  EXPECT_GT(YearOf(match[StudyDate]), thisYear - 5);
  EXPECT_LE(YearOf(match[PatientDob]), thisYear);
  EXPECT_GT(YearOf(match[PatientDob]), thisYear - 100);
}

TEST(SampleP1Document, PatientNameIsThreeCharactersInSixBytes) {
  std::smatch match;
  std::string sample = BuildSampleP1Xml();
  ASSERT_TRUE(std::regex_match(sample, match, SampleForm));
  std::string name = match[PatientName];
  EXPECT_EQ(name.size(), 6u);
  EXPECT_EQ(WidenFromAnsi(name).size(), 3u);
  // A question mark would mean that a character had no form in the code page.
  EXPECT_EQ(name.find('?'), std::string::npos);
  // The name is fixed; only the generated values change.
  std::smatch second;
  std::string other = BuildSampleP1Xml();
  ASSERT_TRUE(std::regex_match(other, second, SampleForm));
  EXPECT_EQ(second[PatientName], match[PatientName]);
}

TEST(SampleP1Document, SuccessiveCallsDrawNewValues) {
  std::set<std::string> identifiers;
  std::set<std::string> samples;
  for (int call = 0; call < 3; ++call) {
    std::string sample = BuildSampleP1Xml();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(sample, match, SampleForm));
    // Four numbers of eight digits are joined, so one of them repeating by chance does not fail
    // the test.
    identifiers.insert(match[PatientId].str() + match[StudyId].str() + match[Accession].str() +
                       match[SeriesNumber].str());
    samples.insert(sample);
  }
  EXPECT_EQ(identifiers.size(), 3u);
  EXPECT_EQ(samples.size(), 3u);
}

TEST(SampleP1Document, RandomSexTextGivesBothLettersOnly) {
  std::set<std::string> seen;
  // If both letters are equally likely, 200 draws practically never miss one. Comparing whole sets
  // also catches any third text.
  for (int draw = 0; draw < 200; ++draw) seen.insert(RandomSexText());
  EXPECT_EQ(seen, (std::set<std::string>{"F", "M"}));
}

}  // namespace
