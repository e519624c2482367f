/*
 * Checks WriteDicomElement byte by byte: which tag, value representation, length and padding it
 * puts into a header block, and when it writes nothing. Table rows go through Encode, which runs
 * one call on a marked buffer and returns the bytes between the old and the new position. The
 * separate tests make several calls on one buffer, because the position is an in-out argument that
 * each call continues from. A dropped or refused element must leave that position unchanged, so
 * the next element joins on without a gap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dicom/dcm_messages.h"
#include "dicom/element_encoder.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::HexOf;

struct TEncoderCase {
  // Becomes the suffix of the GoogleTest case name, so it must be unique and hold only letters,
  // digits or underscores.
  const char* name;
  // Source of binary values: 480 is 0x01E0 and is written as E0 01. Rows whose value comes from
  // elsewhere pass -1.
  std::int32_t integerValue;
  // For an item, -1 means undefined length (FF FF FF FF), another negative such as -7 becomes 0,
  // and 12346 (0x303A) is written as 3A 30 00 00. For a group length it is the value itself: 190
  // gives BE 00 00 00.
  std::int32_t lengthOrNumber;
  // Wider than the 16 bits a tag half has in the file, so a row can pass 0x10008 and expect 08 00.
  std::int32_t group;
  std::int32_t element;
  const char* vr;
  std::string value;
  std::string expectedHex;  // empty: nothing is written
  bool keepEmpty = false;
};

Bytes Encode(const TEncoderCase& row, std::uint32_t start = 200) {
  THeaderBuffer buffer{};
  // A byte the encoder skips shows up as AA. In a zeroed buffer a forgotten reserved byte, such as
  // the two after OB, would still look right.
  buffer.fill(0xAA);
  std::uint32_t position = start;
  WriteDicomElement(buffer, row.integerValue, row.lengthOrNumber, position, row.group, row.element, row.vr,
                    row.value, row.keepEmpty);
  return {buffer.begin() + start, buffer.begin() + position};
}

// HexOf puts blanks between bytes but none at the end, so rows add the padding byte as " 00" or "
// 20".
std::string HexText(const std::string& text) { return HexOf(dicom_test::AsBytes(text)); }

const std::string TransferSyntax = "1.2.840.10008.1.2.4.100";
const std::string Uid25 = "1.2.840.10008.5.1.4.1.1.7";

// The saved setting is global to the process, so it is put back after each row to keep tests
// independent of their order.
class ElementEncoderTable : public ::testing::TestWithParam<TEncoderCase> {
 protected:
  void SetUp() override { savedNullIssuer_ = DcmWriteNullPIID; }
  void TearDown() override { DcmWriteNullPIID = savedNullIssuer_; }
  bool savedNullIssuer_ = true;
};

TEST_P(ElementEncoderTable, WritesTheExactBytes) {
  EXPECT_EQ(HexOf(Encode(GetParam())), GetParam().expectedHex);
}

// Lengths in the rows include the padding: the 23 characters of TransferSyntax plus one zero byte
// give 24, written 18 00. UI pads with a zero byte, the text types with a blank. The AT row
// expects tag (0018,1063) as two little-endian halves, not its text "0000".
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ElementEncoderTable,
    ::testing::Values(
        TEncoderCase{"FileMetaInformationVersion", 256, -1, 0x0002, 0x0001, "OB", "",
                     "02 00 01 00 4F 42 00 00 02 00 00 00 00 01"},
        TEncoderCase{"ImplementationVersionNamePadsWithSpace", -1, -1, 0x0002, 0x0013, "SH", "1.0",
                     "02 00 13 00 53 48 04 00 31 2E 30 20"},
        TEncoderCase{"TransferSyntaxPadsWithZero", -1, -1, 0x0002, 0x0010, "UI", TransferSyntax,
                     "02 00 10 00 55 49 18 00 " + HexText(TransferSyntax) + " 00"},
        TEncoderCase{"FrameIncrementPointerNamesFrameTime", -1, -1, 0x0028, 0x0009, "AT", "0000",
                     "28 00 09 00 41 54 04 00 18 00 63 10"},
        TEncoderCase{"EmptyBirthDateKeptWithZeroLength", -1, -1, 0x0010, 0x0030, "DA", "", "10 00 30 00 44 41 00 00",
                     true},
        TEncoderCase{"EmptyBirthDateDroppedUnlessKept", -1, -1, 0x0010, 0x0030, "DA", "", ""},
        TEncoderCase{"SequenceWithUndefinedLength", -1, -1, 0x0008, 0x2218, "SQ", "",
                     "08 00 18 22 53 51 00 00 FF FF FF FF"},
        TEncoderCase{"ItemWithUndefinedLength", -1, -1, 0xFFFE, 0xE000, "SQ", "", "FE FF 00 E0 FF FF FF FF"},
        TEncoderCase{"ItemDelimitation", -1, 0, 0xFFFE, 0xE00D, "SQ", "", "FE FF 0D E0 00 00 00 00"},
        TEncoderCase{"SequenceDelimitation", -1, 0, 0xFFFE, 0xE0DD, "SQ", "", "FE FF DD E0 00 00 00 00"},
        TEncoderCase{"ItemOfLengthZero", -1, 0, 0xFFFE, 0xE000, "SQ", "", "FE FF 00 E0 00 00 00 00"},
        TEncoderCase{"ItemOfOtherNegativeLengthIsZero", -1, -7, 0xFFFE, 0xE000, "SQ", "", "FE FF 00 E0 00 00 00 00"},
        TEncoderCase{"ItemOfGivenLength", -1, 12346, 0xFFFE, 0xE000, "SQ", "", "FE FF 00 E0 3A 30 00 00"},
        TEncoderCase{"EmptyStudyDescriptionDropped", -1, -1, 0x0008, 0x1030, "LO", "", ""},
        TEncoderCase{"SevenCharacterDatePadsToEight", -1, -1, 0x0008, 0x0020, "DA", "2015031",
                     "08 00 20 00 44 41 08 00 " + HexText("2015031") + " 20"},
        TEncoderCase{"OddUidPadsWithZero", -1, -1, 0x0008, 0x0016, "UI", Uid25,
                     "08 00 16 00 55 49 1A 00 " + HexText(Uid25) + " 00"},
        TEncoderCase{"BlanksAreAValue", -1, -1, 0x0008, 0x1030, "LO", "   ", "08 00 30 10 4C 4F 04 00 20 20 20 20"},
        TEncoderCase{"UnsignedShortAsBinary", 480, -1, 0x0028, 0x0010, "US", "480", "28 00 10 00 55 53 02 00 E0 01"},
        TEncoderCase{"UnsignedShortKeepsLow16Bits", 0x12345, -1, 0x0028, 0x0011, "US", "",
                     "28 00 11 00 55 53 02 00 45 23"},
        TEncoderCase{"GroupLength", -1, 190, 0x0002, 0x0000, "UL", "", "02 00 00 00 55 4C 04 00 BE 00 00 00"},
        TEncoderCase{"PixelDataUndefinedLength", -1, -1, 0x7FE0, 0x0010, "OB", "",
                     "E0 7F 10 00 4F 42 00 00 FF FF FF FF"},
        TEncoderCase{"OnlyLow16BitsOfTheTag", -1, -1, 0x10008, 0x30060, "CS", "OP", "08 00 60 00 43 53 02 00 4F 50"},
        TEncoderCase{"EvenTextUnpadded", -1, -1, 0x0020, 0x0060, "CS", "R ", "20 00 60 00 43 53 02 00 52 20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ElementEncoder, RowFlagKeepsAnEmptyElementOfAnyTag) {
  THeaderBuffer buffer{};
  std::uint32_t position = 132;
  WriteDicomElement(buffer, -1, -1, position, 0x0020, 0x0010, "SH", "", false);
  EXPECT_EQ(position, 132u);
  WriteDicomElement(buffer, -1, -1, position, 0x0020, 0x0010, "SH", "", true);
  EXPECT_EQ(HexOf(Bytes(buffer.begin() + 132, buffer.begin() + position)), "20 00 10 00 53 48 00 00");
  WriteDicomElement(buffer, -1, -1, position, 0x0022, 0x000A, "FL", "", true);
  WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x002A, "DT", "20150312121212", true);
  // The first kept element took 8 bytes, a header without a value, so the next one starts at 132 +
  // 8 = 140.
  EXPECT_EQ(HexOf(Bytes(buffer.begin() + 140, buffer.begin() + position)),
            "22 00 0A 00 46 4C 00 00 08 00 2A 00 44 54 0E 00 " + HexText("20150312121212"));
}

TEST(ElementEncoder, DroppedElementLeavesThePositionWhereItWas) {
  THeaderBuffer buffer{};
  std::uint32_t position = 132;
  WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x1030, "LO", "");
  EXPECT_EQ(position, 132u);
  WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x1030, "LO", "Eye");
  // 8 header bytes plus "Eye" padded to 4 make 12.
  EXPECT_EQ(position, 132u + 12);
  EXPECT_EQ(buffer[132], 0x08);
  EXPECT_EQ(buffer[133], 0x00);
}

TEST(ElementEncoder, RefusesAnElementThatDoesNotFitTheBlock) {
  THeaderBuffer buffer{};
  buffer.fill(0xAA);
  // An element of exactly the remaining room fits.
  std::uint32_t position = HeaderBufferSize - 12;
  WriteDicomElement(buffer, -1, 7, position, 0x0008, 0x0000, "UL", "");
  EXPECT_EQ(position, HeaderBufferSize);

  // The element needs 8 + 4 = 12 bytes and only 11 remain.
  position = HeaderBufferSize - 11;
  EXPECT_THROW(WriteDicomElement(buffer, -1, 7, position, 0x0008, 0x0000, "UL", ""), EDcmInternalError);
  EXPECT_EQ(position, HeaderBufferSize - 11);
  // This is the second byte of the element written just before, the high half of group 0008. A
  // partial write at the refused position would have put 08 here.
  EXPECT_EQ(buffer[HeaderBufferSize - 11], 0x00) << "the earlier element's bytes were touched";

  position = 132;
  const std::string huge(HeaderBufferSize, 'A');
  EXPECT_THROW(WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x1030, "LO", huge), EDcmInternalError);
  EXPECT_EQ(position, 132u);

  // Starting beyond the end is a case of its own: size minus position in unsigned arithmetic would
  // wrap to a huge amount of room.
  position = HeaderBufferSize + 4;
  EXPECT_THROW(WriteDicomElement(buffer, -1, -1, position, 0xFFFE, 0xE000, "SQ", ""), EDcmInternalError);
}

TEST(ElementEncoder, RefusesAValueRepresentationItDoesNotKnow) {
  THeaderBuffer buffer{};
  std::uint32_t position = 132;
  EXPECT_THROW(WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x1030, "XX", "A"), EDcmInternalError);
  // A representation of one letter is refused like an unknown pair, and neither call may move the
  // position.
  EXPECT_THROW(WriteDicomElement(buffer, -1, -1, position, 0x0008, 0x1030, "L", "A"), EDcmInternalError);
  EXPECT_EQ(position, 132u);
}

}  // namespace
