
/*
 * Checks the writer's output byte by byte and its behaviour when a save fails. The layout tests
 * build the expected bytes with TExpected and compare them with an encoded header or with the tail
 * of a saved file, from the pixel data group onwards. The failure tests call SaveDicomFile
 * directly and look at three things together: the returned flag, whether a file exists at the
 * path, and the log. A save normally logs a start line, an error line if it failed, and a done
 * line in both cases, which is why errors are looked up by position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dicom/dataset_composer.h"
#include "dicom/dcm_messages.h"
#include "dicom/dcm_writer.h"
#include "dicom/dicom_uids.h"
#include "dicom/pixel_data.h"
#include "dicom/uid_generator.h"
#include "dicom/writer_settings.h"
#include "dicom_test_support.h"
#include "util/define_types.h"

namespace {

using dicom_test::Bytes;
using dicom_test::FindElement;
using dicom_test::HexOf;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using dicom_test::ParseDicomFile;
using dicom_test::TDicomWriterTest;
using testing_support::ReadFileBytes;

using TLogLines = std::vector<std::pair<std::string, std::string>>;

// Little-endian byte builder for expected files.
class TExpected {
 public:
  // Keeps the low 16 bits, low byte first, so 0x7FE0 is stored as E0 7F. Returning the builder
  // allows an element to be written as one chain in file order.
  TExpected& U16(std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    return *this;
  }
  // The low half goes first, so 190 becomes BE 00 00 00.
  TExpected& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  // Adds no padding and no length. A literal passed here ends at its first 00, so a UID's padding
  // byte has to follow through Byte(0).
  TExpected& Text(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  TExpected& Byte(std::uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  TExpected& Append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  // Public so that a test can set the 128-byte preamble at once and read the size while building.
  Bytes bytes;
};

// The values start 3, 10, 17 and repeat only after 256 bytes, since 7 is odd. Neighbouring bytes
// differ, so a lost, doubled or shifted byte shows up in a comparison.
Bytes Pattern(std::size_t size) {
  Bytes stream(size);
  for (std::size_t index = 0; index < size; ++index) stream[index] = static_cast<std::uint8_t>(index * 7 + 3);
  return stream;
}

// Composes and encodes the header without saving a file. Passing the UID root and the date text in
// makes the generated SOP instance UID predictable, which a full save would not allow.
TEST_F(TDicomWriterTest, FileMetaGroupOfTheWorkedExample) {
  const Bytes stream = Pattern(100);
  TDcmConvertData record = MakeStillRecord(stream);
  std::string path = OutputPath("x.dcm").string();
  const TDcmMetaData table =
      ComposeDicomDataSet(record, path, MakeUidRoot("1.2.999.0.61.3.6.50"), "20261214.64081530123.");
  const Bytes header = EncodeDicomHeader(table, record);

  const std::string sopInstance = "1.2.999.0.61.3.6.50.20261214.64081530123.47914.400001";
  TExpected expected;
  // The 128 preamble bytes and "DICM" put the first element at offset 132.
  expected.bytes.assign(128, 0);
  expected.Text("DICM");
  // The group length counts what follows this element: 14 + 34 + 62 + 30 + 38 + 12 = 190 for the
  // six elements below, headers included.
  expected.U16(0x0002).U16(0x0000).Text("UL").U16(4).U32(190);
  // OB has two reserved bytes and a 32-bit length, so its header takes 12 bytes; the UL, UI and SH
  // elements use a 16-bit length and take 8.
  expected.U16(0x0002).U16(0x0001).Text("OB").U16(0).U32(2).Byte(0).Byte(1);
  expected.U16(0x0002).U16(0x0002).Text("UI").U16(26).Text("1.2.840.10008.5.1.4.1.1.7").Byte(0);
  // The UID has 53 characters, and the stated length of 54 includes the 00 byte.
  expected.U16(0x0002).U16(0x0003).Text("UI").U16(54).Text(sopInstance).Byte(0);
  expected.U16(0x0002).U16(0x0010).Text("UI").U16(22).Text("1.2.840.10008.1.2.4.50");
  expected.U16(0x0002).U16(0x0012).Text("UI").U16(30).Text("1.2.9.4.6.305716.2684.30.15.8").Byte(0);
  expected.U16(0x0002).U16(0x0013).Text("SH").U16(4).Text("1.0 ");
  // Checks the expectation against itself: 144 is the preamble, "DICM" and the 12-byte group
  // length element, and 190 is the length stated above.
  ASSERT_EQ(expected.bytes.size(), 144u + 190u);
  // The next group has to begin right here, which proves that the meta group has no further
  // elements.
  expected.U16(0x0008).U16(0x0000);

  // Guards the iterator range below, which would run past the end of a shorter header.
  ASSERT_GE(header.size(), expected.bytes.size());
  EXPECT_EQ(HexOf(Bytes(header.begin(), header.begin() + expected.bytes.size())), HexOf(expected.bytes));
}

// streamSize is the size before padding, fragmentLength the even size after it, and groupLength
// the number of bytes behind the group length element up to the end of the delimiter.
struct TPixelCase {
  const char* name;
  std::size_t streamSize;
  bool video;
  std::uint32_t fragmentLength;
  std::uint32_t groupLength;
};

class PixelDataLayout : public TDicomWriterTest, public ::testing::WithParamInterface<TPixelCase> {};

// Compares everything from group 7FE0 to the end of the file, so bytes after the delimiter would
// fail as well.
TEST_P(PixelDataLayout, GroupFromItsLengthToTheDelimiter) {
  const TPixelCase& row = GetParam();
  const Bytes stream = Pattern(row.streamSize);
  TDcmConvertData record = row.video ? MakeVideoRecord(stream) : MakeStillRecord(stream);
  Bytes file;
  const auto elements = SaveAndParse(record, &file);
  const auto* groupLength = FindElement(elements, 0x7FE0, 0x0000);
  ASSERT_NE(groupLength, nullptr);

  TExpected expected;
  expected.U16(0x7FE0).U16(0x0000).Text("UL").U16(4).U32(row.groupLength);
  expected.U16(0x7FE0).U16(0x0010).Text("OB").U16(0).U32(0xFFFFFFFF);
  if (row.video) {
    // A video has an empty offset table.
    expected.U16(0xFFFE).U16(0xE000).U32(0);
  } else {
    // A still has a table with a single entry of 0 for its only frame. These four bytes are the
    // whole difference between the overhead of 40 for stills and 36 for videos.
    expected.U16(0xFFFE).U16(0xE000).U32(4).U32(0);
  }
  expected.U16(0xFFFE).U16(0xE000).U32(row.fragmentLength).Append(stream);
  // The padding byte belongs to the fragment and is counted in its length, so 12345 bytes are
  // stated as 12346.
  if (row.streamSize % 2 != 0) expected.Byte(0);
  expected.U16(0xFFFE).U16(0xE0DD).U32(0);

  const Bytes tail(file.begin() + groupLength->offset, file.end());
  EXPECT_EQ(tail.size(), expected.bytes.size());
  EXPECT_TRUE(tail == expected.bytes) << "group 7FE0 differs";
  // The function gets the unpadded size and has to do the rounding itself, so that it agrees with
  // the bytes really written.
  EXPECT_EQ(row.groupLength, PixelDataGroupLength(static_cast<std::int32_t>(row.streamSize), row.video));
}

// The overhead is 12 for the element header, 8 for the table item, 4 for its entry in stills, 8
// for the fragment's item header and 8 for the delimiter. OddStill gives 12346 + 40 = 12386,
// OddVideo 10 + 36 = 46.
INSTANTIATE_TEST_SUITE_P(Examples, PixelDataLayout,
                         ::testing::Values(TPixelCase{"OddStill", 12345, false, 12346, 12386},
                                           TPixelCase{"EvenStill", 10000, false, 10000, 10040},
                                           TPixelCase{"Video", 10000, true, 10000, 10036},
                                           TPixelCase{"OddVideo", 9, true, 10, 46}),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected VR depends on the bits allocated, not on the number of bytes.
struct TNativeCase {
  const char* name;
  std::size_t sampleBytes;
  std::int32_t bitsAllocated;
  const char* vr;
};

class NativePixelDataLayout : public TDicomWriterTest, public ::testing::WithParamInterface<TNativeCase> {};

// Native samples: Pixel Data with its padded length, OB for 8-bit and OW for
// deeper samples, then the samples; no item, no delimiter.
TEST_P(NativePixelDataLayout, GroupHoldsTheSamplesAlone) {
  const TNativeCase& row = GetParam();
  const Bytes samples = Pattern(row.sampleBytes);
  TDcmConvertData record = MakeStillRecord(samples);
  // The uncompressed transfer syntax is set together with the cleared flag below; clearing the
  // flag while keeping the JPEG syntax leaves the data in items.
  record.TransferSyntaxUID = ExplicitVrLittleEndianTransferSyntaxUid;
  record.BitsAllocated = row.bitsAllocated;
  record.HighBit = row.bitsAllocated - 1;
  record.Compressed = false;
  Bytes file;
  const auto elements = SaveAndParse(record, &file);
  const auto* groupLength = FindElement(elements, 0x7FE0, 0x0000);
  ASSERT_NE(groupLength, nullptr);

  // Rounds up to an even length: 12345 gives 12346, while 10002 stays as it is.
  const std::uint32_t padded = static_cast<std::uint32_t>(row.sampleBytes + row.sampleBytes % 2);
  TExpected expected;
  // Only the 12-byte element header is added, so the odd case has a group length of 12358. The
  // stated length comes from the stream's size, as 12345 does not match the picture's 64 x 48 x 3
  // = 9216.
  expected.U16(0x7FE0).U16(0x0000).Text("UL").U16(4).U32(padded + 12);
  expected.U16(0x7FE0).U16(0x0010).Text(row.vr).U16(0).U32(padded).Append(samples);
  if (row.sampleBytes % 2 != 0) expected.Byte(0);
  const Bytes tail(file.begin() + groupLength->offset, file.end());
  EXPECT_TRUE(tail == expected.bytes) << "group 7FE0 differs";
}

INSTANTIATE_TEST_SUITE_P(Examples, NativePixelDataLayout,
                         ::testing::Values(TNativeCase{"OddGrey", 12345, 8, "OB"},
                                           TNativeCase{"EvenColour", 10002, 8, "OB"},
                                           TNativeCase{"Deep", 20000, 16, "OW"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The group length, with padding and overhead, must stay within a signed 32-bit number, though the
// file stores it unsigned. Negative sizes are refused too.
TEST(PixelDataGroupLength, LimitOfTheSigned32BitLengths) {
  constexpr std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
  struct TCase {
    std::int32_t size;
    bool video;
    // Wider than the sizes, so that -1 can mark a refusal without clashing with a length.
    std::int64_t expected;  // -1: refused
  };
  // The largest even size that fits a still is maximum - 41, giving maximum - 1. The next size,
  // maximum - 40, is odd, is padded by one and ends at maximum + 1. Videos have four bytes less
  // overhead, so their limit lies four higher, at maximum - 37.
  for (const TCase& row : {TCase{maximum - 41, false, maximum - 1}, TCase{maximum - 40, false, -1},
                           TCase{maximum - 39, false, -1}, TCase{maximum - 37, true, maximum - 1},
                           TCase{maximum - 37, false, -1}, TCase{maximum - 36, true, -1},
                           TCase{maximum, false, -1}, TCase{maximum, true, -1}, TCase{-1, false, -1},
                           TCase{std::numeric_limits<std::int32_t>::min(), true, -1}}) {
    if (row.expected < 0) {
      EXPECT_THROW(PixelDataGroupLength(row.size, row.video), EDcmWriteError) << row.size;
    } else {
      EXPECT_EQ(PixelDataGroupLength(row.size, row.video), row.expected) << row.size;
    }
  }
}

TEST_F(TDicomWriterTest, RefusesAStreamTooLargeForItsLengthsAndCreatesNoFile) {
  // The size is refused before a byte of the stream is read, so one byte stands in for 2 GiB.
  const Bytes stand_in(1, 0xFF);
  struct TCase {
    std::int32_t size;
    bool video;
    std::string message;
  };
  for (const TCase& row :
       {TCase{std::numeric_limits<std::int32_t>::max(), false,
              "pixel data of 2147483647 bytes exceeds the 32-bit length limit"},
        TCase{std::numeric_limits<std::int32_t>::max() - 36, true,
              "pixel data of 2147483611 bytes exceeds the 32-bit length limit"},
        TCase{-2, false, "pixel data size -2 is negative"}}) {
    TDcmConvertData record = row.video ? MakeVideoRecord(stand_in) : MakeStillRecord(stand_in);
    // Only the stated size is changed; the stream behind the pointer still has one byte.
    record.PixelDataSize = row.size;
    const auto path = OutputPath("huge.dcm");
    EXPECT_FALSE(SaveDicomFile(path.string(), record));
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  const TLogLines lines = LogLines();
  // Three saves with three lines each: start, error and done. The errors are therefore at 1, 4 and
  // 7.
  ASSERT_EQ(lines.size(), 9u);
  const std::string start = "Saving file(" + OutputPath("huge.dcm").string() + ") start";
  EXPECT_EQ(lines[0], TLogLines::value_type("I", start));
  EXPECT_EQ(lines[1], TLogLines::value_type(
                          "E", "Write DICOM file error : pixel data of 2147483647 bytes exceeds the 32-bit length limit"));
  EXPECT_EQ(lines[2], TLogLines::value_type("I", "Saving DICOM file done"));
  EXPECT_EQ(lines[4].second, "Write DICOM file error : pixel data of 2147483611 bytes exceeds the 32-bit length limit");
  EXPECT_EQ(lines[7].second, "Write DICOM file error : pixel data size -2 is negative");
}

// The size is valid and the pointer null, so the refusal must come from the missing stream and not
// from the size check.
TEST_F(TDicomWriterTest, RefusesARecordWithoutAStream) {
  TDcmConvertData record = MakeStillRecord({});
  record.PixelDataPtr = nullptr;
  record.PixelDataSize = 10;
  const auto path = OutputPath("none.dcm");
  EXPECT_FALSE(SaveDicomFile(path.string(), record));
  EXPECT_FALSE(std::filesystem::exists(path));
  const TLogLines lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], TLogLines::value_type("E", "Write DICOM file error : no pixel data to write"));
}

// A character set as long as the whole header block cannot fit beside the other elements. The
// overflow has to end as a logged error and a false result before a file appears.
TEST_F(TDicomWriterTest, HeaderBeyondItsBlockFailsCleanly) {
  const Bytes stream = Pattern(10);
  DcmCharacterSet = std::string(HeaderBufferSize, 'A');
  const auto path = OutputPath("big.dcm");
  EXPECT_FALSE(SaveDicomFile(path.string(), MakeStillRecord(stream)));
  EXPECT_FALSE(std::filesystem::exists(path));
  const TLogLines lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], TLogLines::value_type(
                          "E", "Write DICOM file error : internal error: DICOM header exceeds 10240 bytes"));
}

// Fills the text fields of a video, the kind with the additional elements, and checks that the
// header still fits. A new element or a longer field that breaks the block size should show up
// here.
TEST_F(TDicomWriterTest, LargestComposableHeaderFitsItsBlock) {
  const Bytes stream = Pattern(10);
  TDcmConvertData record = MakeVideoRecord(stream);
  const std::string full(128, '9');
  // A braced list in a loop must deduce to one pointer type, so fields can share a loop only if
  // their types match.
  for (auto* field : {&record.PatientName, &record.PatientID, &record.PatientBirthDate, &record.PatientSex,
                      &record.IssuerOfPatientID, &record.ReferringPhysicianName, &record.AccessionNumber,
                      &record.Laterality, &record.ImageLaterality, &record.CreatorVersionUID,
                      &record.SoftwareVersions}) {
    *field = full;
  }
  for (auto* field : {&record.InstitutionName, &record.Manufacturer, &record.ManufacturerModelName,
                      &record.SOPInstanceUID, &record.TransferSyntaxUID, &record.SeriesInstanceUID,
                      &record.StudyInstanceUID, &record.StudyDescription, &record.SeriesDescription,
                      &record.ImageType}) {
    *field = full;
  }
  for (auto* field : {&record.StudyDate, &record.SeriesDate, &record.ImageDate, &record.StudyTime,
                      &record.SeriesTime, &record.ImageTime, &record.SeriesNumber, &record.AcquisitionNumber,
                      &record.BurnedInAnnotation, &record.Modality, &record.StudyID}) {
    *field = full;
  }
  // An odd length, so the padding byte counts as well and the element ends up with 2048 bytes.
  DcmCharacterSet = std::string(2047, 'C');
  Bytes file;
  const auto elements = SaveAndParse(record, &file);
  const auto* pixelGroup = FindElement(elements, 0x7FE0, 0x0000);
  ASSERT_NE(pixelGroup, nullptr);
  // From the group length to the first stream byte a still needs 12 + 12 + 12 + 8 = 44 bytes. A
  // video needs only 40, so the bound is a little stricter than this record requires.
  EXPECT_LT(pixelGroup->offset + 44, HeaderBufferSize) << "header of " << pixelGroup->offset + 44 << " bytes";
  EXPECT_EQ(FindElement(elements, 0x0008, 0x0005)->length, 2048u);
}

TEST_F(TDicomWriterTest, GroupLengthsMatchTheFileForStillAndVideo) {
  const Bytes stream = Pattern(777);
  for (bool video : {false, true}) {
    TDcmConvertData record = video ? MakeVideoRecord(stream) : MakeStillRecord(stream);
    record.PatientName = "Doe^Jane";
    record.StudyDescription = "Fundus";
    Bytes file;
    const auto elements = SaveAndParse(record, &file);  // checks every group length
    // The meta group runs from offset 144 to the data set's first group length.
    const auto* metaLength = FindElement(elements, 0x0002, 0x0000);
    const auto* firstDataGroup = FindElement(elements, 0x0008, 0x0000);
    ASSERT_NE(metaLength, nullptr);
    ASSERT_NE(firstDataGroup, nullptr);
    EXPECT_EQ(metaLength->offset, 132u);
    // The value starts counting at 144, behind the 12-byte element at 132, and has to reach
    // exactly to the first element of group 0008.
    EXPECT_EQ(metaLength->U32(), firstDataGroup->offset - 144);
    std::vector<std::uint16_t> groups;
    for (const auto& parsed : elements) {
      // Element 0 is the group length, so this lists the groups in file order. Only a video adds
      // group 0040.
      if (parsed.depth == 0 && parsed.element == 0 && parsed.group != 0xFFFE) groups.push_back(parsed.group);
    }
    const std::vector<std::uint16_t> expectedGroups =
        video ? std::vector<std::uint16_t>{0x0002, 0x0008, 0x0010, 0x0018, 0x0020, 0x0028, 0x0040, 0x7FE0}
              : std::vector<std::uint16_t>{0x0002, 0x0008, 0x0010, 0x0018, 0x0020, 0x0028, 0x7FE0};
    EXPECT_EQ(groups, expectedGroups);
  }
}

// The placeholder in the path makes the writer generate a SOP instance UID and use it for the
// name. That UID must not find its way back into the caller's record.
TEST_F(TDicomWriterTest, CallersRecordIsLeftUnchanged) {
  const Bytes stream = Pattern(31);
  const TDcmConvertData record = MakeVideoRecord(stream);
  unsigned char before[sizeof(TDcmConvertData)];
  // Copies the raw bytes, so a change in a field that no getter shows would be noticed too.
  std::memcpy(before, &record, sizeof record);
  ASSERT_TRUE(SaveDicomFile(OutputPath("%ImageInstanceUID%.dcm").string(), record));
  EXPECT_EQ(std::memcmp(before, &record, sizeof record), 0);
  EXPECT_TRUE(record.SOPInstanceUID.empty());
}

// The folder is never created, so opening the output fails. The whole log is compared, which fixes
// both the order of the lines and the system's message in the error.
TEST_F(TDicomWriterTest, MissingFolderGivesFalseAndBothLogLines) {
  const Bytes stream = Pattern(10);
  const auto path = temp_ / "missing" / "image.dcm";
  EXPECT_FALSE(SaveDicomFile(path.string(), MakeStillRecord(stream)));
  EXPECT_FALSE(std::filesystem::exists(path));
  const TLogLines lines = LogLines();
  const TLogLines expected = {
      {"I", "Saving file(" + path.string() + ") start"},
      {"E", "Write DICOM file error : Cannot create file \"" + path.string() + "\". No such file or directory"},
      {"I", "Saving DICOM file done"}};
  EXPECT_EQ(lines, expected);
}

TEST_F(TDicomWriterTest, SuccessLogsStartAndDone) {
  const Bytes stream = Pattern(10);
  ASSERT_TRUE(SaveDicomFile(OutputPath("ok.dcm").string(), MakeStillRecord(stream)));
  const TLogLines expected = {{"I", "Saving file(" + OutputPath("ok.dcm").string() + ") start"},
                              {"I", "Saving DICOM file done"}};
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(TDicomWriterTest, ProgressLinesStayOutBelowTheirLevel) {
  // A successful save has only progress lines to write, so the log must be empty at this level.
  LogLevel = 10;
  const Bytes stream = Pattern(10);
  ASSERT_TRUE(SaveDicomFile(OutputPath("quiet.dcm").string(), MakeStillRecord(stream)));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(TDicomWriterTest, ExistingFileIsReplaced) {
  const auto path = OutputPath("image.dcm");
  // The old file has to lie where SaveAndParse writes for this test to mean anything. It is larger
  // than the new one, so overwriting without truncating would leave a tail of 5A bytes and the old
  // size.
  testing_support::WriteFileBytes(path, Bytes(100000, 0x5A));
  const Bytes stream = Pattern(1001);
  Bytes file;
  SaveAndParse(MakeStillRecord(stream), &file);
  EXPECT_LT(file.size(), 100000u);
  EXPECT_EQ(file[0], 0x00);
  EXPECT_EQ(file.back(), 0x00);  // the delimiter ends the file
}

TEST_F(TDicomWriterTest, PlaceholderNamesTheFileAfterTheSopInstanceUid) {
  const Bytes stream = Pattern(10);
  // Two spellings in one name show that the placeholder is found without regard to case and
  // replaced at each place.
  const std::string path = folder_.string() + "/%imageinstanceuid%_%ImageInstanceUid%.dcm";
  ASSERT_TRUE(SaveDicomFile(path, MakeStillRecord(stream)));

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const auto elements = ParseDicomFile(ReadFileBytes(files[0]));
  std::string uid = FindElement(elements, 0x0008, 0x0018)->Text();
  // The element carries a 00 byte if the UID has an odd length, while the file name uses the UID
  // without it.
  if (!uid.empty() && uid.back() == '\0') uid.pop_back();
  // Searching backwards from position 0 can only match at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(uid.rfind("1.2.999.0.61.3.6.50.", 0), 0u) << uid;
  EXPECT_EQ(files[0].filename().string(), uid + "_" + uid + ".dcm");
  EXPECT_EQ(FindElement(elements, 0x0002, 0x0003)->Text(), FindElement(elements, 0x0008, 0x0018)->Text());

  const TLogLines lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // The start line shows the path before the UID is filled in, with both spellings turned into one
  // uniform placeholder.
  EXPECT_EQ(lines[0].second, "Saving file(" + folder_.string() + "/%SOPInstanceUID%_%SOPInstanceUID%.dcm) start");
}

// A UID given in the record is used as it stands; none is generated in its place.
TEST_F(TDicomWriterTest, GivenSopInstanceUidNamesTheFileUnchanged) {
  const Bytes stream = Pattern(10);
  TDcmConvertData record = MakeStillRecord(stream);
  record.SOPInstanceUID = "1.2.3.4";
  ASSERT_TRUE(SaveDicomFile(folder_.string() + "/%IMAGEINSTANCEUID%.dcm", record));
  EXPECT_TRUE(std::filesystem::exists(OutputPath("1.2.3.4.dcm")));
}

// A device is never written over: /dev/full stays a device, and so does /dev/null.
TEST_F(TDicomWriterTest, DeviceAtTheOutputPathIsRefused) {
  const Bytes stream = Pattern(10);
  for (const std::string device : {"/dev/full", "/dev/null"}) {
    if (!std::filesystem::exists(device)) continue;
    EXPECT_FALSE(SaveDicomFile(device, MakeStillRecord(stream)));
    EXPECT_TRUE(std::filesystem::is_character_file(device));
    const TLogLines lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    // The done line comes last, so the error is the one before it. Counting from the end is needed
    // because the log grows with each device.
    EXPECT_EQ(lines[lines.size() - 2],
              TLogLines::value_type("E", "Output file(" + device + ") is not a regular file, not replaced"));
  }
}

// A file that cannot take its last bytes, or any bytes from some point of the
// stream on, is no file: the writer fails and leaves nothing at the path.
TEST_F(TDicomWriterTest, FileThatDoesNotFitWhollyIsNotWritten) {
  const Bytes stream = Pattern(4001);
  const auto reference = OutputPath("reference.dcm");
  ASSERT_TRUE(SaveDicomFile(reference.string(), MakeStillRecord(stream)));
  // The size holds for later saves too, because the generated UIDs have fixed lengths: 64, 60 and
  // 60 characters in the baseline composition test.
  const std::size_t fullSize = std::filesystem::file_size(reference);

  // The four limits cut off the last byte, the whole 8-byte delimiter, the end of the stream and
  // most of the header, so a failure is provoked at different stages of writing.
  for (const std::size_t room : {fullSize - 1, fullSize - 8, fullSize - 100, std::size_t{200}}) {
    const auto path = OutputPath("cut.dcm");
    {
      // The cap object lives only for this one save, and the checks that follow run after its
      // block has ended.
      testing_support::FileSizeCap cap(room);
      if (!cap.Applied()) GTEST_SKIP() << "cannot cap the file size";
      EXPECT_FALSE(SaveDicomFile(path.string(), MakeStillRecord(stream))) << room;
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << room;
    const TLogLines lines = LogLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], TLogLines::value_type("E", "Write DICOM file error : File too large"));
  }
  // Only the reference remains: no temporary file is left behind.
  std::size_t entries = 0;
  // Counts whatever is in the folder besides the reference, under whatever name, so a leftover
  // temporary file needs no known name to be found.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) entries += entry.path() == reference ? 0 : 1;
  EXPECT_EQ(entries, 0u);

  // With room for exactly the whole file it is written.
  testing_support::FileSizeCap cap(fullSize);
  EXPECT_TRUE(SaveDicomFile(OutputPath("exact.dcm").string(), MakeStillRecord(stream)));
  EXPECT_EQ(std::filesystem::file_size(OutputPath("exact.dcm")), fullSize);
}

}  // namespace
