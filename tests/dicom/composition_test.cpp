/*
 * Checks which DICOM elements the writer puts into a file and with what bytes. Each test takes a
 * ready still or video record, usually changes some of its fields, has SaveAndParse write it and
 * read it back, and compares single elements by group, element number and depth. Defaults,
 * left-out elements and padding to even length are thus checked on the parsed file and not on the
 * writer's own tables. Some tests steer the writer through globals such as DcmWriteNullPIID,
 * DcmWriteSeriesDescription and DcmCharacterSet, which have to be set before the save they are
 * meant to affect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dicom/dcm_writer.h"
#include "dicom/uid_install.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"
#include "support/test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::FindElement;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using dicom_test::TDicomWriterTest;
using dicom_test::TParsedElement;

using TElements = std::vector<TParsedElement>;

// Gives the raw value with its padding, so expected strings spell out the trailing blank or 00
// byte. A missing element yields "<absent>" and a zero-length one yields "", which lets one
// comparison tell the two apart. Depth 0 is the data set itself, depth 1 the elements inside a
// sequence item.
std::string TextOf(const TElements& elements, std::uint16_t group, std::uint16_t element, int depth = 0) {
  const TParsedElement* found = FindElement(elements, group, element, depth);
  return found == nullptr ? "<absent>" : found->Text();
}

// The odd length makes the writer pad the pixel data by one byte, and 101 is also the divisor in
// the compression ratio checked below.
const Bytes Stream(101, 0x42);

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class Composition : public TDicomWriterTest {};

// Saves the record just as MakeStillRecord builds it and so serves as the baseline: later tests
// change a few fields against the values found here.
TEST_F(Composition, MinimalJpegRecord) {
  const TElements elements = SaveAndParse(MakeStillRecord(Stream));

  // The explicit count of 26 keeps the 00 byte in the expected text; built from the bare literal,
  // the string would end at 25 characters. UIDs are padded with 00, the other texts below with a
  // blank.
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0002), std::string("1.2.840.10008.5.1.4.1.1.7\0", 26));
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0016), std::string("1.2.840.10008.5.1.4.1.1.7\0", 26));
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0010), "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0064), "DI");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0070), "Sorvell RVX Convertor ");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0080), "Lumtarra IT Co., Ltd. ");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x9123), std::string("1.2.999.0.61.3.6.50.1.6.1.0\0", 28));
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1016), "Lumtarra");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1018), "Vusk");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1019), "1.0 ");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1020), "1.0 ");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x9004), "PRODUCT ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0012), "1 ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0013), "1 ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0020), "L\\P ");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0004), "YBR_FULL_422");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0008), "1 ");
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0002)->U16(), 3);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0006)->U16(), 0);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0010)->U16(), 48);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0011)->U16(), 64);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0100)->U16(), 8);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0101)->U16(), 8);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0102)->U16(), 7);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0103)->U16(), 0);

  // The picture was compressed lossily: 64 x 48 x 3 samples in a stream of 101 bytes.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2110), "01");
  // 64 x 48 x 3 is 9216 samples of one byte; 9216 / 101 is 91.2475, rounded to 91.25. These five
  // characters take a blank to reach an even length.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2112), "91.25 ");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2114), "ISO_10918_1 ");

  // Generated UIDs share root, the install's number and date text and differ in
  // their last components.
  const std::string sop = TextOf(elements, 0x0008, 0x0018);
  const std::string study = TextOf(elements, 0x0020, 0x000D);
  const std::string series = TextOf(elements, 0x0020, 0x000E);
  // The first ten characters of the install file are the number that the writer puts behind the
  // UID root. The file is read after the save, so the number compared is the one left on disk by
  // then.
  const std::string install = testing_support::ReadFileText(InstallFileName()).substr(0, 10);
  EXPECT_EQ(sop, TextOf(elements, 0x0002, 0x0003));
  // The lengths are asserted first because substr(52) below throws on a shorter string, for
  // instance on "<absent>".
  ASSERT_EQ(sop.size(), 64u) << sop;  // 64 characters: even, so no padding
  ASSERT_EQ(study.size(), 60u) << study;
  // The shared 52 characters are 20 for the root with its dot, 11 for the install number with its
  // dot and 21 for the date text. Only what follows them tells the three UIDs apart.
  EXPECT_EQ(sop.substr(0, 52), study.substr(0, 52));
  EXPECT_EQ(study.substr(0, 52), series.substr(0, 52));
  EXPECT_EQ(sop.substr(0, 31), "1.2.999.0.61.3.6.50." + install + ".");
  EXPECT_EQ(sop.substr(52), "47914.400001");
  EXPECT_EQ(study.substr(52), "47912.21");
  EXPECT_EQ(series.substr(52), "47913.31");

  // These elements are written even when the record has no value for them, with length 0.
  // FindElement has to find them, so leaving one out fails here just as giving it a value would.
  for (auto [group, element] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x0008, 0x0050}, {0x0008, 0x0090}, {0x0010, 0x0021}, {0x0010, 0x0030}, {0x0010, 0x0040},
           {0x0020, 0x0060}, {0x0020, 0x0062}, {0x0028, 0x0301}, {0x0008, 0x0020}, {0x0008, 0x0030},
           {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0020, 0x0010}, {0x0020, 0x0011}}) {
    const TParsedElement* found = FindElement(elements, group, element);
    // The assertion ends the test here if the element is missing, before its length is read
    // through the null pointer.
    ASSERT_NE(found, nullptr) << std::hex << group << "," << element;
    EXPECT_EQ(found->length, 0u) << std::hex << group << "," << element;
  }
  // These elements, in contrast, have to be missing altogether when there is no value; a
  // zero-length one would fail. 0008,2218 and group 0040 turn up only in the video test below.
  for (auto [group, element] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x0008, 0x0005}, {0x0008, 0x0008}, {0x0008, 0x0012}, {0x0008, 0x0013}, {0x0008, 0x1030},
           {0x0008, 0x103E}, {0x0008, 0x1090}, {0x0008, 0x2218}, {0x0018, 0x0040}, {0x0018, 0x1063},
           {0x0028, 0x0009}, {0x0040, 0x0000}, {0x0040, 0x0555}}) {
    EXPECT_EQ(FindElement(elements, group, element), nullptr) << std::hex << group << "," << element;
  }

  // Groups ascending and elements ascending within each group.
  std::uint32_t previous = 0;
  // Elements inside sequence items start their own ascending order, and FFFE marks items and
  // delimiters, so both are passed over.
  for (const auto& parsed : elements) {
    if (parsed.depth != 0 || parsed.group == 0xFFFE) continue;
    // Group and element become one number, 0008,0016 giving 0x00080016, so a single comparison
    // covers the order of groups and of elements. The test is for strictly greater, which also
    // catches an element written twice.
    const std::uint32_t tag = static_cast<std::uint32_t>(parsed.group) << 16 | parsed.element;
    EXPECT_GT(tag, previous) << std::hex << tag;
    previous = tag;
  }
}

// One record field with the element it ends up in. The three expected texts differ by row because
// the fields treat missing values differently: some are left out, some written empty and some
// replaced by a default.
struct TNullCase {
  const char* name;
  // Assigns the text to the row's field, which lets one test body serve fields whose types need
  // not be the same.
  std::function<void(TDcmConvertData&, const std::string&)> set;
  std::uint16_t group;
  std::uint16_t element;
  std::string whenEmpty;  // expected text for an empty value, "<absent>" when left out
  std::string whenBlank;  // for three blanks
  std::string whenValue;  // for the value "RX"
};

class NullMarker : public TDicomWriterTest, public ::testing::WithParamInterface<TNullCase> {};

// The marker removes the element whatever the row's default is. SoftwareVersions shows the
// difference: an empty value gives "1.0 ", while the marker gives no element at all.
TEST_P(NullMarker, ValueEmptyBlankAndNullInBothCases) {
  const TNullCase& row = GetParam();
  // Three spellings, since the marker is recognised without regard to case.
  for (const char* marker : {"#NULL#", "#null#", "#Null#"}) {
    // A fresh record for each value keeps an earlier one from leaking into the next save.
    TDcmConvertData record = MakeStillRecord(Stream);
    row.set(record, marker);
    EXPECT_EQ(TextOf(SaveAndParse(record), row.group, row.element), "<absent>") << marker;
  }
  struct TValue {
    const char* value;
    // A std::string, because the expected UID holds a 00 byte that a comparison through char
    // pointers would stop at.
    std::string expected;
  };
  for (const TValue& value : {TValue{"", row.whenEmpty}, TValue{"   ", row.whenBlank}, TValue{"RX", row.whenValue}}) {
    TDcmConvertData record = MakeStillRecord(Stream);
    row.set(record, value.value);
    EXPECT_EQ(TextOf(SaveAndParse(record), row.group, row.element), value.expected)
        << "value \"" << value.value << "\"";
  }
  // A marker with anything around it is an ordinary value, written as given.
  TDcmConvertData record = MakeStillRecord(Stream);
  row.set(record, " #NULL#");
  // The marker with its leading blank has 7 characters and is padded to 8, with 00 in the UID row
  // and a blank elsewhere. Comparing the first 7 leaves the padding byte out.
  EXPECT_EQ(TextOf(SaveAndParse(record), row.group, row.element).substr(0, 7), " #NULL#");
}

// Rows follow three patterns for an empty value: ImageType is left out, CreatorVersionUID and
// SoftwareVersions fall back to a default, and the last three are written with length 0. Blanks
// give the same result except for ImageType, where three blanks are kept and padded to four.
INSTANTIATE_TEST_SUITE_P(
    Fields, NullMarker,
    ::testing::Values(
        TNullCase{"ImageType", [](TDcmConvertData& r, const std::string& v) { r.ImageType = v; }, 0x0008, 0x0008,
                  "<absent>", "    ", "RX"},
        TNullCase{"CreatorVersionUID", [](TDcmConvertData& r, const std::string& v) { r.CreatorVersionUID = v; },
                  0x0008, 0x9123, std::string("1.2.999.0.61.3.6.50.1.6.1.0\0", 28),
                  std::string("1.2.999.0.61.3.6.50.1.6.1.0\0", 28), "RX"},
        TNullCase{"SoftwareVersions", [](TDcmConvertData& r, const std::string& v) { r.SoftwareVersions = v; },
                  0x0018, 0x1020, "1.0 ", "1.0 ", "RX"},
        TNullCase{"Laterality", [](TDcmConvertData& r, const std::string& v) { r.Laterality = v; }, 0x0020, 0x0060,
                  "", "", "RX"},
        TNullCase{"ImageLaterality", [](TDcmConvertData& r, const std::string& v) { r.ImageLaterality = v; },
                  0x0020, 0x0062, "", "", "RX"},
        TNullCase{"BurnedInAnnotation", [](TDcmConvertData& r, const std::string& v) { r.BurnedInAnnotation = v; },
                  0x0028, 0x0301, "", "", "RX"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Composition, NullMarkerTextsKeepTheirTrailingZero) {
  // The default UID is 27 characters; padded with 00 it is the 28 bytes above.
  TDcmConvertData record = MakeStillRecord(Stream);
  // Looks at the length field of the element itself, so the padding byte must be counted there and
  // not merely be present in the data.
  EXPECT_EQ(FindElement(SaveAndParse(record), 0x0008, 0x9123)->length, 28u);
}

// One character is too short for ImageType, whereas the two of "RX" in the rows above are written.
// The marker in SoftwareVersions drops 0018,1020 but leaves 0018,1019 at its default, so the two
// elements do not depend on each other.
TEST_F(Composition, SingleCharacterImageTypeIsLeftOutAndLateralityRIsPadded) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.ImageType = "A";
  record.Laterality = "R";
  record.SoftwareVersions = "#NULL#";
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0008), "<absent>");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0060), "R ");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1020), "<absent>");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1019), "1.0 ");
}

// Blank text has three outcomes here: Manufacturer and InstitutionName take their defaults,
// PatientName keeps its blanks, padded from three to four, and ManufacturerModelName is left out.
// The tab shows that blank covers more than spaces.
TEST_F(Composition, BlankValuesOfOtherRows) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.Manufacturer = "  ";
  record.InstitutionName = "\t";
  record.PatientName = "   ";
  record.ManufacturerModelName = "  ";
  record.ImageType = "ORIGINAL\\PRIMARY";
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0070), "Sorvell RVX Convertor ");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0080), "Lumtarra IT Co., Ltd. ");
  EXPECT_EQ(TextOf(elements, 0x0010, 0x0010), "    ");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x1090), "<absent>");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0008), "ORIGINAL\\PRIMARY");
}

// The values are chosen to differ between neighbouring fields, such as the three dates ending in
// 10, 11 and 12, so that two swapped fields cannot pass.
TEST_F(Composition, RecordFieldsReachTheirElements) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.PatientName = "Doe^Jane";
  record.PatientID = "P1";
  record.IssuerOfPatientID = "HOSP";
  record.PatientBirthDate = "19700101";
  record.PatientSex = "F";
  record.ReferringPhysicianName = "Who^Doctor";
  record.AccessionNumber = "A1";
  record.StudyID = "S1";
  record.SeriesNumber = "3";
  record.StudyDate = "20150310";
  record.SeriesDate = "20150311";
  record.ImageDate = "20150312";
  record.StudyTime = "101010";
  record.SeriesTime = "111111";
  record.ImageTime = "121212";
  record.Modality = "OP";
  record.ManufacturerModelName = "M1";
  record.StudyDescription = "Study";
  record.SeriesDescription = "Series";
  record.StudyInstanceUID = "1.2.3";
  record.SeriesInstanceUID = "1.2.3.4";
  record.SOPInstanceUID = "1.2.3.4.5";
  const TElements elements = SaveAndParse(record);
  struct TExpectedText {
    std::uint16_t group, element;
    std::string text;
  };
  // One field may fill several elements: ImageDate goes to 0008,0022 and 0008,0023, ImageTime to
  // 0008,0032 and 0008,0033, and SOPInstanceUID to 0008,0018 and the file meta element 0002,0003.
  // Counts after UID literals include the padding, so "1.2.3" is given as 6.
  for (const TExpectedText& row : std::vector<TExpectedText>{
           {0x0010, 0x0010, "Doe^Jane"}, {0x0010, 0x0020, "P1"}, {0x0010, 0x0021, "HOSP"},
           {0x0010, 0x0030, "19700101"}, {0x0010, 0x0040, "F "}, {0x0008, 0x0090, "Who^Doctor"},
           {0x0008, 0x0050, "A1"}, {0x0020, 0x0010, "S1"}, {0x0020, 0x0011, "3 "}, {0x0008, 0x0020, "20150310"},
           {0x0008, 0x0021, "20150311"}, {0x0008, 0x0022, "20150312"}, {0x0008, 0x0023, "20150312"},
           {0x0008, 0x0030, "101010"}, {0x0008, 0x0031, "111111"}, {0x0008, 0x0032, "121212"},
           {0x0008, 0x0033, "121212"}, {0x0008, 0x0060, "OP"}, {0x0008, 0x1090, "M1"}, {0x0008, 0x1030, "Study "},
           {0x0008, 0x103E, "Series"}, {0x0020, 0x000D, std::string("1.2.3\0", 6)},
           {0x0020, 0x000E, std::string("1.2.3.4\0", 8)}, {0x0008, 0x0018, std::string("1.2.3.4.5\0", 10)},
           {0x0002, 0x0003, std::string("1.2.3.4.5\0", 10)}}) {
    EXPECT_EQ(TextOf(elements, row.group, row.element), row.text) << std::hex << row.group << "," << row.element;
  }
}

// The record is given picture values that contradict a video on purpose. The file must still state
// 3 samples, 8 bits, high bit 7, YBR_PARTIAL_420 and lossy compression, so for videos these come
// from the writer and not from the record.
TEST_F(Composition, VideoElements) {
  TDcmConvertData record = MakeVideoRecord(Stream);
  record.SamplesPerPixel = 1;
  record.BitsAllocated = 16;
  record.HighBit = 15;
  record.PhotometricInterpretation = "RGB";
  record.Compressed = false;
  Bytes file;
  const TElements elements = SaveAndParse(record, &file);

  EXPECT_EQ(TextOf(elements, 0x0002, 0x0002), "1.2.840.10008.5.1.4.1.1.77.1.4.1");
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0010), std::string("1.2.840.10008.1.2.4.100\0", 24));
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0064), "<absent>");
  EXPECT_NE(FindElement(elements, 0x0008, 0x2218), nullptr);
  // The undefined length means that the sequence ends at a delimiter and not after a stated number
  // of bytes.
  EXPECT_EQ(FindElement(elements, 0x0008, 0x2218)->length, 0xFFFFFFFFu);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0100, 1), "81745001");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0102, 1), "SCT ");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0104, 1), "Eye ");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x0040), "25");
  // Frame time in milliseconds; it has to agree with the rate of 25 frames per second above, as
  // 1000 / 25 is 40.
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1063), "40");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0004), "YBR_PARTIAL_420 ");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0008), "685 ");
  // The value is itself a tag, 0018,1063 in little-endian order, and points at the frame time
  // element checked above. It contains a 00 byte, hence the explicit length of 4.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0009), std::string("\x18\x00\x63\x10", 4));
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2110), "01");
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0002)->U16(), 3);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0006)->U16(), 0);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0010)->U16(), 480);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0011)->U16(), 720);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0100)->U16(), 8);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0101)->U16(), 8);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0102)->U16(), 7);
  ASSERT_NE(FindElement(elements, 0x0040, 0x0555), nullptr);
  // The sequence header takes 12 bytes (tag 4, VR 2, reserved 2, length 4) and its delimiter 8,
  // which makes 20.
  EXPECT_EQ(FindElement(elements, 0x0040, 0x0000)->U32(), 20u);  // empty sequence and its delimiter
  // The anatomic region item holds exactly the three code elements.
  int itemElements = 0;
  // Counts depth 1 over the whole file, so a total of 3 also shows that the sequence 0040,0555
  // contributes no elements.
  for (const auto& parsed : elements) itemElements += parsed.depth == 1 ? 1 : 0;
  EXPECT_EQ(itemElements, 3);
  // Treated as compressed: the delimiter closes the pixel data although the record said otherwise.
  EXPECT_EQ(dicom_test::HexOf(Bytes(file.end() - 8, file.end())), "FE FF DD E0 00 00 00 00");
}

// The steps reuse one record, so each save also carries the changes made before it.
TEST_F(Composition, VideoTransferSyntaxAndTrimmedSopClass) {
  TDcmConvertData record = MakeVideoRecord(Stream);
  record.TransferSyntaxUID = " 1.2.840.10008.1.2.4.102 ";
  // The blanks on both sides are trimmed, leaving 23 characters, and one 00 byte makes 24.
  EXPECT_EQ(TextOf(SaveAndParse(record), 0x0002, 0x0010), std::string("1.2.840.10008.1.2.4.102\0", 24));

  record.TransferSyntaxUID = "";
  EXPECT_EQ(TextOf(SaveAndParse(record), 0x0002, 0x0010), std::string("1.2.840.10008.1.2.4.100\0", 24));

  // A SOP class with blanks around it is still a video; it is written as given.
  record.SOPClassUID = "1.2.840.10008.5.1.4.1.1.77.1.4.1 ";
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0008), "685 ");
  // Unlike the transfer syntax, the SOP class keeps its trailing blank: 32 characters, the blank
  // and then the 00 padding give 34.
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0016), std::string("1.2.840.10008.5.1.4.1.1.77.1.4.1 \0", 34));

  // Any other SOP class is a still with the JPEG transfer syntax.
  record.SOPClassUID = "1.2.840.10008.5.1.4.1.1.77.1.4";
  const TElements still = SaveAndParse(record);
  EXPECT_EQ(TextOf(still, 0x0002, 0x0010), "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(TextOf(still, 0x0008, 0x0064), "DI");
}

// With the setting on, an empty issuer becomes a zero-length element; with it off, an empty or
// blank one is left out. A real value is written either way.
TEST_F(Composition, IssuerOfPatientIdFollowsTheSetting) {
  struct TCase {
    bool writeNull;
    const char* issuer;
    const char* expected;
  };
  for (const TCase& row : {TCase{true, "", ""}, TCase{true, "X", "X "}, TCase{false, "", "<absent>"},
                           TCase{false, "  ", "<absent>"}, TCase{false, "X", "X "}}) {
    DcmWriteNullPIID = row.writeNull;
    TDcmConvertData record = MakeStillRecord(Stream);
    record.IssuerOfPatientID = row.issuer;
    EXPECT_EQ(TextOf(SaveAndParse(record), 0x0010, 0x0021), row.expected)
        << row.writeNull << " \"" << row.issuer << "\"";
  }
}

// The study description stands in only if the setting is on and the series description is empty or
// blank. If both are empty, the element is left out and not written with length 0.
TEST_F(Composition, SeriesDescriptionFallsBackToTheStudyDescription) {
  struct TCase {
    bool fallBack;
    const char* study;
    const char* series;
    const char* expectedSeries;
  };
  for (const TCase& row : {TCase{true, "Fundus", "", "Fundus"}, TCase{true, "Fundus", "  ", "Fundus"},
                           TCase{true, "Fundus", "Left", "Left"}, TCase{true, "", "", "<absent>"},
                           TCase{false, "Fundus", "", "<absent>"}, TCase{false, "Fundus", "  ", "<absent>"},
                           TCase{false, "", "Left", "Left"}}) {
    DcmWriteSeriesDescription = row.fallBack;
    TDcmConvertData record = MakeStillRecord(Stream);
    record.StudyDescription = row.study;
    record.SeriesDescription = row.series;
    const TElements elements = SaveAndParse(record);
    EXPECT_EQ(TextOf(elements, 0x0008, 0x103E), row.expectedSeries) << row.fallBack << " " << row.series;
    // Without a study description there is no 0008,1030 to compare with, as the baseline test
    // shows.
    if (*row.study != '\0') {
      EXPECT_EQ(TextOf(elements, 0x0008, 0x1030), row.study);
    }
  }
}

TEST_F(Composition, SpecificCharacterSetAsConfigured) {
  struct TCase {
    const char* configured;
    const char* expected;
  };
  // Blanks decide only whether the element is written. A leading blank in a real value stays: "
  // ISO_IR 100" has 11 characters and gets one blank at its end.
  for (const TCase& row : {TCase{"", "<absent>"}, TCase{"   ", "<absent>"}, TCase{" ISO_IR 100", " ISO_IR 100 "},
                           TCase{"ISO_IR 192", "ISO_IR 192"}}) {
    DcmCharacterSet = row.configured;
    EXPECT_EQ(TextOf(SaveAndParse(MakeStillRecord(Stream)), 0x0008, 0x0005), row.expected) << row.configured;
  }
}

// Bits stored is the high bit plus one, 11 + 1 = 12, and is independent of the 16 bits allocated.
// With a single sample per pixel the planar configuration is left out.
TEST_F(Composition, BitsStoredFollowsTheHighBit) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.SamplesPerPixel = 1;
  record.PhotometricInterpretation = "MONOCHROME2";
  record.BitsAllocated = 16;
  record.HighBit = 11;
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0100)->U16(), 16);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0101)->U16(), 12);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0102)->U16(), 11);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0006), nullptr);
}

// The JPEG syntax seen in the baseline is only a default; a syntax given in the record takes its
// place.
TEST_F(Composition, StillCarriesTheTransferSyntaxTheDriverStated) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.TransferSyntaxUID = "1.2.840.10008.1.2.4.70";
  EXPECT_EQ(TextOf(SaveAndParse(record), 0x0002, 0x0010), "1.2.840.10008.1.2.4.70");
}

TEST_F(Composition, InstanceCreationFromImageDateAndTime) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.ImageDate = "20150312";
  record.ImageTime = "143005";
  // The creation time may lie 5 to 14 seconds after the image time, 143005 giving 143010 to
  // 143019. Saving five times tries several points of that window.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const TElements elements = SaveAndParse(record);
    EXPECT_EQ(TextOf(elements, 0x0008, 0x0012), "20150312");
    const int time = std::stoi(TextOf(elements, 0x0008, 0x0013));
    EXPECT_GE(time, 143010);
    EXPECT_LE(time, 143019);
  }

  // Late in the day the seconds carry into the next date.
  record.ImageTime = "235958";
  record.ImageDate = "20151231";
  const TElements nextDay = SaveAndParse(record);
  EXPECT_EQ(TextOf(nextDay, 0x0008, 0x0012), "20160101");

  // Text that is no date or time is passed on as it stands, with padding only, in place of a
  // computed value.
  record.ImageDate = "X";
  record.ImageTime = "T1";
  const TElements texts = SaveAndParse(record);
  EXPECT_EQ(TextOf(texts, 0x0008, 0x0012), "X ");
  EXPECT_EQ(TextOf(texts, 0x0008, 0x0013), "T1");

  record.ImageDate = "";
  record.ImageTime = "";
  const TElements none = SaveAndParse(record);
  EXPECT_EQ(TextOf(none, 0x0008, 0x0012), "<absent>");
  EXPECT_EQ(TextOf(none, 0x0008, 0x0013), "<absent>");
}

// Both conditions must hold: three samples and one of the listed models. The last row shows that
// the model's name is compared with regard to case.
TEST_F(Composition, PlanarConfigurationOnlyForThreeSamplesOfAKnownColourModel) {
  struct TCase {
    std::int32_t samples;
    const char* photometric;
    bool present;
  };
  for (const TCase& row : {TCase{3, "RGB", true}, TCase{3, "YBR_FULL", true}, TCase{3, "YBR_FULL_422", true},
                           TCase{3, "YBR_PARTIAL_420", true}, TCase{3, "MONOCHROME2", false},
                           TCase{1, "RGB", false}, TCase{3, "rgb", false}}) {
    TDcmConvertData record = MakeStillRecord(Stream);
    record.SamplesPerPixel = row.samples;
    record.PhotometricInterpretation = row.photometric;
    EXPECT_EQ(FindElement(SaveAndParse(record), 0x0028, 0x0006) != nullptr, row.present) << row.photometric;
  }
}

TEST_F(Composition, SourceOnlyFieldsLeaveTheFileUnchanged) {
  TDcmConvertData record = MakeStillRecord(Stream);
  // Fixed UIDs are needed because generated ones would make the two files differ. The record has
  // no image date or time either, so no shifted creation time gets into the comparison.
  record.SOPInstanceUID = "1.2.3";
  record.StudyInstanceUID = "1.2.3";
  record.SeriesInstanceUID = "1.2.3";
  Bytes first;
  SaveAndParse(record, &first);
  record.DICOMType = 77;
  record.ESFileTypeCode = 3;
  record.ESFileSize = 123456;
  record.PdfDocTitle = "Title";
  record.FrameOfReferenceUID = "9.9";
  record.PixelSpacing = "0.1\\0.1";
  Bytes second;
  SaveAndParse(record, &second);
  EXPECT_TRUE(first == second);
}

}  // namespace

namespace {

// The element holds 16 bits, so 70000 becomes 70000 - 65536 = 4464 and -1 becomes 65535. The save
// succeeds and does not refuse such sizes.
TEST_F(Composition, PictureSizesOutside16BitsKeepTheirLow16Bits) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.Columns = 70000;
  record.Rows = -1;
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0011)->U16(), 70000 & 0xFFFF);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0010)->U16(), 0xFFFF);
}

// Clearing the flag alone does not turn the picture into native samples: with the JPEG transfer
// syntax the data stay in items, and the last 8 bytes are the sequence delimiter with its zero
// length.
TEST_F(Composition, StillNotMarkedCompressedIsStillClosedByItsDelimiter) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.Compressed = false;
  Bytes file;
  const TElements elements = SaveAndParse(record, &file);
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0010), "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(dicom_test::HexOf(Bytes(file.end() - 8, file.end())), "FE FF DD E0 00 00 00 00");
}

}  // namespace
