// A still written as an Ophthalmic Photography image: every module of the
// object, the values chosen where the record has none, and the rules that
// keep a record out of the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dicom/ophthalmic_photography.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::FindElement;
using dicom_test::MakeStillRecord;
using dicom_test::TDicomWriterTest;
using dicom_test::TParsedElement;

using TElements = std::vector<TParsedElement>;

// The size feeds the expected compression ratios: 9216 / 1001 = 9.207 is written as 9.21, and 6144
// / 1001 = 6.138 as 6.14. Changing it means changing those texts.
const Bytes Stream(1001, 0x42);
const std::string Op8Bit = "1.2.840.10008.5.1.4.1.1.77.1.5.1";
const std::string Op16Bit = "1.2.840.10008.5.1.4.1.1.77.1.5.2";

// Returns a marker for a missing element so that it can't be confused with one that is present and
// empty. The text keeps its padding, which is why many expected values below end in a blank.
std::string TextOf(const TElements& elements, std::uint16_t group, std::uint16_t element) {
  const TParsedElement* found = FindElement(elements, group, element);
  return found == nullptr ? "<absent>" : found->Text();
}

// The smallest set of changes these tests make to turn the still into an accepted ophthalmic
// record. Without a laterality the record would be refused, and the date and time are joined into
// the acquisition date and time, 20150312121212. Tests start from this record and alter single
// fields, so a changed result has one cause.
TDcmConvertData MakeOphthalmicRecord() {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.SOPClassUID = Op8Bit;
  record.ImageLaterality = "R";
  record.ImageDate = "20150312";
  record.ImageTime = "121212";
  return record;
}

struct TCode {
  std::string value, scheme, meaning;
  // Tells an empty sequence from one with an item. With several items the texts above would be
  // those of the last one.
  int items = 0;
};

// The code items of the sequence with the given tag in the data set.
TCode CodeIn(const TElements& elements, std::uint16_t group, std::uint16_t element) {
  TCode code;
  // Turns true at the sequence's own element. If the tag is not found the result has 0 items, just
  // like an empty sequence, so callers that care must check for presence separately.
  bool inside = false;
  for (const TParsedElement& parsed : elements) {
    if (!inside) {
      inside = parsed.depth == 0 && parsed.group == group && parsed.element == element;
      continue;
    }
    // Ends the search at the sequence's own delimiter. Without this stop the loop would run on and
    // take codes from the sequences that follow.
    if (parsed.depth == 0 && parsed.group == 0xFFFE && parsed.element == 0xE0DD) break;
    // Counted ahead of the depth filter, so the count does not depend on the depth the parser
    // gives an item tag. An item nested deeper would be counted too.
    if (parsed.group == 0xFFFE && parsed.element == 0xE000) ++code.items;
    // Keeps to the code attributes directly inside an item: deeper sequences can hold the same
    // group 0008 tags and would overwrite them.
    if (parsed.depth != 1 || parsed.group != 0x0008) continue;
    if (parsed.element == 0x0100) code.value = parsed.Text();
    if (parsed.element == 0x0102) code.scheme = parsed.Text();
    if (parsed.element == 0x0104) code.meaning = parsed.Text();
  }
  return code;
}

class OphthalmicComposition : public TDicomWriterTest {};

TEST_F(OphthalmicComposition, EveryModuleOfTheObject) {
  const TElements elements = SaveAndParse(MakeOphthalmicRecord());

  EXPECT_EQ(TextOf(elements, 0x0002, 0x0002), Op8Bit);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0016), Op8Bit);
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0010), "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0008), "ORIGINAL\\PRIMARY");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x002A), "20150312121212");
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0060), "OP");  // the record has no modality
  const TCode region = CodeIn(elements, 0x0008, 0x2218);
  EXPECT_EQ(region.items, 1);
  EXPECT_EQ(region.value, "81745001");
  EXPECT_EQ(region.scheme, "SCT ");
  EXPECT_EQ(region.meaning, "Eye ");
  const TCode device = CodeIn(elements, 0x0022, 0x0015);
  EXPECT_EQ(device.items, 1);
  // Nine digits, padded with a blank to an even length; the eight digits of the region code above
  // need none.
  EXPECT_EQ(device.value, "409898007 ");
  EXPECT_EQ(device.scheme, "SCT ");
  EXPECT_EQ(device.meaning, "Fundus Camera ");

  EXPECT_EQ(TextOf(elements, 0x0018, 0x1063), "0 ");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x106A), "NO TRIGGER");
  EXPECT_EQ(TextOf(elements, 0x0018, 0x1800), "N ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0062), "R ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0200), "1.2.840.10008.15.1.1");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0008), "1 ");
  // The length is given because the value holds a zero byte: built from the literal alone, the
  // string would end after \x18. The four bytes are tag (0018,1063), the frame time, in
  // little-endian halves.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0009), std::string("\x18\x00\x63\x10", 4));
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0101)->U16(), 8);
  // The high bit is counted from zero, so 8 stored bits end at bit 7.
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0102)->U16(), 7);
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0301), "YES ");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2110), "01");
  // 64 x 48 pixels of 3 bytes over a stream of 1001 bytes.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2112), "9.21");
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2114), "ISO_10918_1 ");

  // Type 2 elements the record cannot fill: present, zero length.
  for (auto [group, element] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0018, 0x7004}, {0x0020, 0x0010}, {0x0020, 0x0011},
           {0x0022, 0x0005}, {0x0022, 0x000A},
           {0x0022, 0x000B}, {0x0022, 0x000C}, {0x0022, 0x000D}}) {
    const TParsedElement* found = FindElement(elements, group, element);
    // Must be an ASSERT: the next line reads through the pointer.
    ASSERT_NE(found, nullptr) << std::hex << group << "," << element;
    EXPECT_EQ(found->length, 0u) << std::hex << group << "," << element;
  }
  for (auto [group, element] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x0022, 0x0016}, {0x0022, 0x0017}, {0x0022, 0x0018}, {0x0022, 0x0019}, {0x0022, 0x001B},
           {0x0040, 0x0555}}) {
    EXPECT_EQ(CodeIn(elements, group, element).items, 0) << std::hex << group << "," << element;
    // Needed beside the item count, because CodeIn reports 0 items for a missing sequence as well.
    EXPECT_NE(FindElement(elements, group, element), nullptr) << std::hex << group << "," << element;
  }
  // Secondary Capture equipment, the series' Laterality and the greyscale-only
  // Presentation LUT Shape do not belong here.
  for (auto [group, element] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{
           {0x0008, 0x0064}, {0x0018, 0x1016}, {0x0018, 0x1018}, {0x0018, 0x1019}, {0x0020, 0x0060},
           {0x2050, 0x0020}}) {
    EXPECT_EQ(FindElement(elements, group, element), nullptr) << std::hex << group << "," << element;
  }

  // Tags at the top level must rise strictly, which also catches an element written twice.
  std::uint32_t previous = 0;
  for (const auto& parsed : elements) {
    // Delimiters are left out because they would break the comparison: after (FFFE,E0DD) each
    // ordinary tag would look smaller than its predecessor.
    if (parsed.depth != 0 || parsed.group == 0xFFFE) continue;
    // The group forms the upper half, so (0008,002A) becomes 0x0008002A. It is widened before the
    // shift to keep the arithmetic unsigned.
    const std::uint32_t tag = static_cast<std::uint32_t>(parsed.group) << 16 | parsed.element;
    EXPECT_GT(tag, previous) << std::hex << tag;
    previous = tag;
  }
}

// Elements of type 2 must be present even when their value is unknown, so an empty study date or
// time may not be dropped in either object. The last check shows that a date in the record
// replaces the empty value.
TEST_F(OphthalmicComposition, EmptyStudyDateAndTimeStayAsType2) {
  TDcmConvertData record = MakeOphthalmicRecord();
  const TElements secondary = SaveAndParse(MakeStillRecord(Stream));
  const TElements elements = SaveAndParse(record);
  for (std::uint16_t element : {0x0020, 0x0030}) {
    // Type 2 in the Secondary Capture object's study module too.
    ASSERT_NE(FindElement(secondary, 0x0008, element), nullptr) << std::hex << element;
    EXPECT_EQ(FindElement(secondary, 0x0008, element)->length, 0u) << std::hex << element;
    ASSERT_NE(FindElement(elements, 0x0008, element), nullptr) << std::hex << element;
    EXPECT_EQ(FindElement(elements, 0x0008, element)->length, 0u) << std::hex << element;
  }
  record.StudyDate = "20150310";
  EXPECT_EQ(TextOf(SaveAndParse(record), 0x0008, 0x0020), "20150310");
}

// The 16 Bit object stores 16 bits: a 12-bit stream is refused, a 16-bit one declared as it is.
TEST_F(OphthalmicComposition, SixteenBitGreyStoresSixteenBitsWithAnIdentityLut) {
  TDcmConvertData record = MakeOphthalmicRecord();
  record.SamplesPerPixel = 1;
  record.BitsAllocated = 16;
  // Bits are counted from zero, so a high bit of 11 means 12 bits, and 15 below means 16. Only
  // this field changes between the refusal and the acceptance, while the 16 allocated bits stay.
  record.HighBit = 11;
  record.PhotometricInterpretation = "MONOCHROME2";
  record.TransferSyntaxUID = "1.2.840.10008.1.2.4.51";
  EXPECT_EQ(OphthalmicPhotographyRefusal(record), "its samples hold 12 bits, not the 16 bits the object stores");
  record.HighBit = 15;
  EXPECT_EQ(OphthalmicPhotographyRefusal(record), "");
  // The record still names the 8 Bit class here, so the answer follows from its samples and not
  // from the class it states. The caller stores the result in the record before saving.
  EXPECT_EQ(OphthalmicPhotographySopClassUid(record), Op16Bit);
  record.SOPClassUID = Op16Bit;
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0002, 0x0002), Op16Bit);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0100)->U16(), 16);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0101)->U16(), 16);
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0102)->U16(), 15);
  // Planar configuration describes how several samples per pixel are arranged, so an image with
  // one sample has none.
  EXPECT_EQ(FindElement(elements, 0x0028, 0x0006), nullptr);
  // Written for this greyscale image, whereas the colour image of the first test must not have it.
  EXPECT_EQ(TextOf(elements, 0x2050, 0x0020), "IDENTITY");
  // 64 x 48 samples of 2 bytes.
  EXPECT_EQ(TextOf(elements, 0x0028, 0x2112), "6.14");
}

// Both syntaxes are lossless JPEG. The flag is still written, as "00", but the ratio and method
// describe a lossy compression and must be absent rather than empty.
TEST_F(OphthalmicComposition, LosslessStreamsAreNotLossy) {
  for (const char* syntax : {"1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70"}) {
    TDcmConvertData record = MakeOphthalmicRecord();
    record.TransferSyntaxUID = syntax;
    record.PhotometricInterpretation = "RGB";
    const TElements elements = SaveAndParse(record);
    EXPECT_EQ(TextOf(elements, 0x0028, 0x2110), "00") << syntax;
    EXPECT_EQ(FindElement(elements, 0x0028, 0x2112), nullptr) << syntax;
    EXPECT_EQ(FindElement(elements, 0x0028, 0x2114), nullptr) << syntax;
  }
}

TEST_F(OphthalmicComposition, RecordValuesWinWhereTheObjectAllowsThem) {
  TDcmConvertData record = MakeOphthalmicRecord();
  // The one value here that does not win: the object is written with OP whatever modality the
  // record gives.
  record.Modality = "XC";
  record.StudyID = "S7";
  record.SeriesNumber = "4";
  record.Laterality = "L";
  // The text #NULL# counts as no value, so the laterality of the series is used. It is then
  // written as the image's own laterality (0020,0062), and the series element (0020,0060) stays
  // out.
  record.ImageLaterality = "#NULL#";
  record.BurnedInAnnotation = "no";
  const TElements elements = SaveAndParse(record);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0060), "OP");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0010), "S7");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0011), "4 ");
  EXPECT_EQ(TextOf(elements, 0x0020, 0x0062), "L ");
  EXPECT_EQ(FindElement(elements, 0x0020, 0x0060), nullptr);
  EXPECT_EQ(TextOf(elements, 0x0028, 0x0301), "NO");
}

TEST_F(OphthalmicComposition, ConfiguredAcquisitionDevice) {
  // A global setting that is read when the file is saved, so it has to be assigned before each
  // SaveAndParse. The meaning is not configured; it comes from the table entry the code selects.
  DcmAcquisitionDevice = "392001008";
  TCode device = CodeIn(SaveAndParse(MakeOphthalmicRecord()), 0x0022, 0x0015);
  EXPECT_EQ(device.value, "392001008 ");
  EXPECT_EQ(device.meaning, "Scanning Laser Ophthalmoscope ");
  // Only codes of the group reach the file; anything else is the fundus camera.
  DcmAcquisitionDevice = "12345";
  device = CodeIn(SaveAndParse(MakeOphthalmicRecord()), 0x0022, 0x0015);
  EXPECT_EQ(device.value, "409898007 ");
}

// An image laterality alone does not turn a still into an ophthalmic photograph. The file keeps
// the conversion type (0008,0064) of Secondary Capture and gets no acquisition device sequence.
// Empty study ID and series number are still written with zero length.
TEST_F(OphthalmicComposition, SecondaryCaptureWritesItsEmptyStudyIdEmpty) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.ImageLaterality = "R";
  const TElements elements = SaveAndParse(record);
  ASSERT_NE(FindElement(elements, 0x0020, 0x0010), nullptr);
  EXPECT_EQ(FindElement(elements, 0x0020, 0x0010)->length, 0u);
  ASSERT_NE(FindElement(elements, 0x0020, 0x0011), nullptr);
  EXPECT_EQ(FindElement(elements, 0x0020, 0x0011)->length, 0u);
  EXPECT_EQ(FindElement(elements, 0x0022, 0x0015), nullptr);
  EXPECT_EQ(TextOf(elements, 0x0008, 0x0064), "DI");
}

struct TLateralityCase {
  const char* imageLaterality;
  const char* laterality;
  const char* expected;  // empty: not an ophthalmic photograph
};

class OphthalmicLaterality : public testing::TestWithParam<TLateralityCase> {};

// Checks that the two functions agree: a row without a usable laterality must also be refused,
// with the stated value quoted in brackets, and a row with one must pass. The still's samples are
// acceptable as they are, so laterality alone decides the outcome.
TEST_P(OphthalmicLaterality, ImageLateralityFirstThenTheSeries) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.ImageLaterality = GetParam().imageLaterality;
  record.Laterality = GetParam().laterality;
  EXPECT_EQ(OphthalmicImageLaterality(record), GetParam().expected);
  const std::string refusal = OphthalmicPhotographyRefusal(record);
  if (std::string(GetParam().expected).empty()) {
    EXPECT_NE(refusal.find("is not R, L or B"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("[" + StatedImageLaterality(record) + "]"), std::string::npos) << refusal;
  } else {
    EXPECT_EQ(refusal, "");
  }
}

// A blank field or #NULL# in either case hands over to the series value. Any other text counts as
// stated, even an unusable one: "U" with a series value of "R" is refused and does not fall back
// to R. Blanks around a letter and its case do not matter, so " b " gives B.
INSTANTIATE_TEST_SUITE_P(Cases, OphthalmicLaterality,
                         testing::Values(TLateralityCase{"R", "", "R"}, TLateralityCase{"", "L", "L"},
                                         TLateralityCase{"   ", "L", "L"}, TLateralityCase{"#null#", "L", "L"},
                                         TLateralityCase{" b ", "R", "B"}, TLateralityCase{"L", "R", "L"},
                                         TLateralityCase{"U", "R", ""}, TLateralityCase{"", "", ""},
                                         TLateralityCase{"#NULL#", "#NULL#", ""}, TLateralityCase{"RL", "", ""},
                                         TLateralityCase{"", "X", ""}));

TEST(OphthalmicPhotographyRefusal, SamplesTheObjectCannotHold) {
  TDcmConvertData record = MakeOphthalmicRecord();
  EXPECT_EQ(OphthalmicPhotographyRefusal(record), "");
  record.BitsAllocated = 12;
  EXPECT_NE(OphthalmicPhotographyRefusal(record), "");
  // Starts afresh so that the refusal below comes from the new change and not from the 12
  // allocated bits.
  record = MakeOphthalmicRecord();
  record.SamplesPerPixel = 4;
  EXPECT_NE(OphthalmicPhotographyRefusal(record), "");
  record = MakeOphthalmicRecord();
  record.PhotometricInterpretation = "PALETTE COLOR";
  // Looks for the offending value in the message, since a refusal for some other reason would also
  // be non-empty.
  EXPECT_NE(OphthalmicPhotographyRefusal(record).find("PALETTE COLOR"), std::string::npos);
}

// Shared by the two suites below: the text in the record, and the text the function under test
// must return for it.
struct TTextCase {
  const char* given;
  const char* written;
};

class OphthalmicImageTypeChoice : public testing::TestWithParam<TTextCase> {};

TEST_P(OphthalmicImageTypeChoice, OnlyOriginalPrimaryWithoutAThirdValue) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.ImageType = GetParam().given;
  EXPECT_EQ(OphthalmicImageType(record), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, OphthalmicImageTypeChoice,
                         testing::Values(TTextCase{"", "ORIGINAL\\PRIMARY"}, TTextCase{"#NULL#", "ORIGINAL\\PRIMARY"},
                                         TTextCase{"ORIGINAL\\PRIMARY", "ORIGINAL\\PRIMARY"},
                                         TTextCase{" ORIGINAL\\PRIMARY\\\\FUNDUS ", "ORIGINAL\\PRIMARY\\\\FUNDUS"},
                                         TTextCase{"ORIGINAL\\PRIMARY\\COLOR", "ORIGINAL\\PRIMARY"},
                                         TTextCase{"DERIVED\\PRIMARY\\MONTAGE", "ORIGINAL\\PRIMARY"},
                                         TTextCase{"ORIGINAL\\SECONDARY", "ORIGINAL\\PRIMARY"},
                                         TTextCase{"ORIGINAL", "ORIGINAL\\PRIMARY"}));

class OphthalmicBurnedIn : public testing::TestWithParam<TTextCase> {};

// Only a "no", in either case and with blanks around it, gives NO. An empty or unclear text such
// as "MAYBE" gives YES, so pixels are not declared free of burned-in text without a clear
// statement.
TEST_P(OphthalmicBurnedIn, YesUnlessTheRecordSaysNo) {
  TDcmConvertData record = MakeStillRecord(Stream);
  record.BurnedInAnnotation = GetParam().given;
  EXPECT_EQ(OphthalmicBurnedInAnnotation(record), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Cases, OphthalmicBurnedIn,
                         testing::Values(TTextCase{"", "YES"}, TTextCase{"NO", "NO"}, TTextCase{" no ", "NO"},
                                         TTextCase{"YES", "YES"}, TTextCase{"#NULL#", "YES"},
                                         TTextCase{"MAYBE", "YES"}));

TEST(AcquisitionDevices, EveryCodeOfTheGroupIsFoundByValueAndMeaning) {
  // A code added to the group or removed from it has to change this count as well.
  EXPECT_EQ(OphthalmicPhotographyAcquisitionDevices().size(), 11u);
  for (const TCodedConcept& device : OphthalmicPhotographyAcquisitionDevices()) {
    // Compares addresses, not texts: the search must return a pointer into the same lasting table
    // that the list function exposes, not to a copy.
    EXPECT_EQ(FindAcquisitionDevice(device.value), &device);
    EXPECT_EQ(FindAcquisitionDevice(" " + std::string(device.meaning) + " "), &device);
    // The table holds the scheme without padding; the blank of "SCT " seen in the files is added
    // on writing.
    EXPECT_EQ(device.scheme, "SCT");
  }
  // The lower-case spelling shows that the meaning is matched without regard to case.
  EXPECT_EQ(FindAcquisitionDevice("fundus camera")->value, DefaultAcquisitionDeviceCode);
  EXPECT_EQ(FindAcquisitionDevice(""), nullptr);
  // This is the code for the eye used as the anatomic region above. It belongs to the same scheme
  // but is no device, so the search must not find it.
  EXPECT_EQ(FindAcquisitionDevice("81745001"), nullptr);
}

}  // namespace
