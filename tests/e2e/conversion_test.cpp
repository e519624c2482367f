// Whole conversions with the real binary: the output is read back with pydicom and
// decoded with dcmtk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

namespace {

// Result of one Convert call. probe and fragment are filled only when the run exits with
// StatusConverted, so a test must assert the exit status before it looks at them; after a failed
// run both are empty.
struct ConvertedFile {
  testing_support::ProcessResult run;
  // The tests search this text literally, with its quotes and the blanks after colons and commas,
  // so a change in how the probe prints its result breaks the expectations.
  std::string probe;
  std::vector<std::uint8_t> fragment;
};

// Copies a source into the folder, converts it to out.dcm and reads the result back.
ConvertedFile Convert(const TavruneFolder& folder, const std::filesystem::path& source,
                      const std::string& sourceName) {
  // copy_file throws when the target exists, so within one folder the copy needs a name that is
  // not taken yet. The copy's extension matters too: the converter chooses its reader by it.
  std::filesystem::copy_file(source, folder / sourceName);
  ConvertedFile converted;
  converted.run = e2e::ConvertToOutput(folder, folder / sourceName, "E2E-1");
  if (converted.run.exitStatus == StatusConverted) {
    // The probe has to run before the next line, which reads the fragment.bin named here.
    converted.probe = e2e::ProbeDicom(folder / "out.dcm", folder / "fragment.bin");
    converted.fragment = ReadFileBytes(folder / "fragment.bin");
  }
  return converted;
}

// The fragment holds the stream and one 00 byte when the stream's length is odd.
void ExpectFragmentHolds(const std::vector<std::uint8_t>& fragment, const std::vector<std::uint8_t>& stream) {
  // The expected size is the stream's length rounded up to an even number: 7 bytes give 7 + 1 = 8,
  // and 8 bytes stay 8. The check is an ASSERT because the three-iterator std::equal below would
  // read past the end of a shorter fragment. It leaves only this helper, not the calling test.
  ASSERT_EQ(fragment.size(), stream.size() + stream.size() % 2);
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), fragment.begin()));
  if (stream.size() % 2) {
    EXPECT_EQ(fragment.back(), 0);
  }
}

}  // namespace

// The copy is called Picture.JpG, so the test also holds the converter to accepting an extension
// in mixed case.
TEST(Conversion, JpegSourceLandsByteForByte) {
  TavruneFolder folder;
  auto converted = Convert(folder, SourceFile("samples/sample.jpg"), "Picture.JpG");
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << converted.run.output << folder.LogText();
  // In DICOM this UID is JPEG Baseline, and the SOP class on the next line is Secondary Capture
  // Image Storage.
  EXPECT_NE(converted.probe.find("\"TransferSyntaxUID\": \"1.2.840.10008.1.2.4.50\""), std::string::npos);
  EXPECT_NE(converted.probe.find("\"SOPClassUID\": \"1.2.840.10008.5.1.4.1.1.7\""), std::string::npos);
  EXPECT_NE(converted.probe.find("\"Rows\": 240, \"Columns\": 320"), std::string::npos) << converted.probe;
  EXPECT_NE(converted.probe.find("\"PatientID\": \"E2E-1\""), std::string::npos);
  ExpectFragmentHolds(converted.fragment, ReadFileBytes(SourceFile("samples/sample.jpg")));
}

// One added byte flips the parity of the sample's length, so this test and the one before it
// together cover a padded and an unpadded fragment.
TEST(Conversion, OddSizedJpegIsPaddedWithOneZeroByte) {
  TavruneFolder folder;
  auto stream = ReadFileBytes(SourceFile("samples/sample.jpg"));
  stream.push_back(0xD9);  // trailing bytes after the end marker are carried unchanged
  // The bytes go to odd.bin first because Convert copies its source to odd.jpg and would throw if
  // that name were already there.
  testing_support::WriteFileBytes(folder / "odd.bin", stream);
  auto converted = Convert(folder, folder / "odd.bin", "odd.jpg");
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << folder.LogText();
  ExpectFragmentHolds(converted.fragment, stream);
}

// One clip from tests/data. fileName is also the name of the copy, so its extension reaches the
// converter, and transferSyntax is the UID expected in the output.
struct VideoCase {
  const char* fileName;
  const char* transferSyntax;
};

class VideoConversion : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoConversion, WrapsTheFileWithTheVideoAttributes) {
  TavruneFolder folder;
  std::string source = std::string("tests/data/") + GetParam().fileName;
  auto converted = Convert(folder, SourceFile(source), GetParam().fileName);
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << folder.LogText();
  EXPECT_NE(converted.probe.find(std::string("\"TransferSyntaxUID\": \"") + GetParam().transferSyntax), std::string::npos)
      << converted.probe;
  // Video Photographic Image Storage, expected for both clips whatever their transfer syntax.
  EXPECT_NE(converted.probe.find("\"SOPClassUID\": \"1.2.840.10008.5.1.4.1.1.77.1.4.1\""), std::string::npos);
  // The sample clips hold ten frames of 176 x 144 at 25 a second, as ffprobe reads them.
  EXPECT_NE(converted.probe.find("\"Rows\": 144, \"Columns\": 176"), std::string::npos) << converted.probe;
  EXPECT_NE(converted.probe.find("\"NumberOfFrames\": \"10\""), std::string::npos) << converted.probe;
  // The clip goes in as a whole file, container included, and not as a stream extracted from it.
  ExpectFragmentHolds(converted.fragment, ReadFileBytes(SourceFile(source)));
  // dcmtk starts its error lines with "E: ". Both the status and the text are checked, so a
  // reported error fails the test even when dcmdump exits with 0.
  auto dump = RunShell("dcmdump '" + (folder / "out.dcm").string() + "'");
  EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  EXPECT_EQ(dump.output.find("E: "), std::string::npos) << dump.output;
}

// The UIDs are MPEG2 Main Profile at Main Level for the .mpg clip and MPEG-4 AVC/H.264 High
// Profile at Level 4.1 for the .mp4 clip.
INSTANTIATE_TEST_SUITE_P(Videos, VideoConversion,
                         testing::Values(VideoCase{"sample.mpg", "1.2.840.10008.1.2.4.100"},
                                         VideoCase{"sample.mp4", "1.2.840.10008.1.2.4.102"}));

// Only a video whose headers cannot be read takes its size from the settings.
TEST(Conversion, VideoSizeComesFromTheSettings) {
  TavruneFolder folder;
  // The settings must be in place before Convert starts the binary. One size is written without
  // blanks around the equals sign and the other with them, and both have to take effect.
  folder.WriteSettings("[Tavrune]\nLogLevel=10\nVideoWidth=640\nVideoHeight = 360\n");
  // 2000 equal bytes hold no video header, yet the conversion is expected to succeed: the .MP4
  // extension alone makes the source a video.
  testing_support::WriteFileBytes(folder / "unreadable.bin", std::vector<std::uint8_t>(2000, 0x42));
  auto converted = Convert(folder, folder / "unreadable.bin", "clip.MP4");
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << folder.LogText();
  // Rows is the height and Columns the width, so swapped settings would show up as 640 by 360
  // here.
  EXPECT_NE(converted.probe.find("\"Rows\": 360, \"Columns\": 640"), std::string::npos) << converted.probe;
}

// The parameter is a base name: name.bmp is converted and name.ref.png is what the decoded output
// is compared with.
class BitmapConversion : public testing::TestWithParam<const char*> {};

// The decoded output must show the picture that went in, within what JPEG at
// quality 90 loses: about 6 for the dithered 16-colour picture, while a flipped
// picture or swapped channels give 79 and more.
TEST_P(BitmapConversion, DecodesToThePictureThatWentIn) {
  TavruneFolder folder;
  auto pictures = folder / "pictures";
  std::filesystem::create_directory(pictures);
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_pictures.py").string() + " " + pictures.string());
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  std::string name = GetParam();
  auto converted = Convert(folder, pictures / (name + ".bmp"), name + ".bmp");
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << folder.LogText();
  EXPECT_NE(converted.probe.find("\"Rows\": 64, \"Columns\": 96"), std::string::npos) << converted.probe;
  // Decodes the out.dcm that Convert left in the folder; the result is the decoded.png compared
  // below.
  auto decoded = e2e::DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  auto compared = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/compare_pictures.py").string() + " " +
                           (pictures / (name + ".ref.png")).string() + " " + (folder / "decoded.png").string());
  ASSERT_EQ(compared.exitStatus, 0) << compared.output;
  // stod throws when the output does not start with a number, which is why the script's exit
  // status is asserted first. The limit of 12.0 lies between the loss of about 6 and the 79 of a
  // wrong picture.
  EXPECT_LT(std::stod(compared.output), 12.0) << name;
}

// A new name needs a .bmp and a .ref.png from make_pictures.py, and a size of 96 x 64, since the
// test expects the same Rows and Columns for all cases.
INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapConversion,
                         testing::Values("mono1", "pal4", "pal8", "rle8", "rgb24", "rgb32"));

// Bitmaps of 16 and 32-bit pixels with masks other than 5-5-5, 5-6-5 and
// 8-8-8 (each field scaled to 8 bits), and bitmaps whose pixels start past a gap
// after the palette, compared after the JPEG round trip with an independent
// decode: a misread field or a start taken right after the palette costs far
// more than 1.5.
class BitmapMaskConversion : public testing::TestWithParam<const char*> {};

TEST_P(BitmapMaskConversion, DecodesToTheIndependentReference) {
  TavruneFolder folder;
  auto pictures = folder / "pictures";
  std::filesystem::create_directory(pictures);
  // The script is started from its own directory, and the && turns a failed cd into a failed run.
  // The pictures path is resolved after the cd, so it has to be absolute.
  auto made = RunShell("cd '" + SourceFile("tests/e2e").string() + "' && /usr/bin/python3 make_bmp_masks.py '" +
                       pictures.string() + "'");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  const std::string name = GetParam();
  auto converted = Convert(folder, pictures / (name + ".bmp"), name + ".BMP");
  ASSERT_EQ(converted.run.exitStatus, StatusConverted) << folder.LogText();
  EXPECT_NE(converted.probe.find("\"Rows\": 64, \"Columns\": 96"), std::string::npos) << converted.probe;
  auto decoded = e2e::DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  const e2e::TPictureDifference difference =
      e2e::ComparePictures(pictures / (name + ".refjpeg.png"), folder / "decoded.png");
  EXPECT_LT(difference.mean, 1.5) << name;
}

// A new name needs a .bmp and a .refjpeg.png from make_bmp_masks.py, again at 96 x 64.
INSTANTIATE_TEST_SUITE_P(Masks, BitmapMaskConversion,
                         testing::Values("mask16_r2g3b1", "mask16_a4r4g4b4", "mask16_r5g5b5a1", "mask16_r6g5b5",
                                         "mask32_r10g10b10", "mask32_b10g11r11", "mask32_r16g16", "gap8", "gap24"));

// A side of one pixel is refused in either direction, while 2 x 2 is accepted. The binary is run
// directly because Convert could not copy to the same source name three times.
TEST(Conversion, BitmapOfOnePixelWidthIsRefused) {
  TavruneFolder folder;
  for (const char* size : {"1,300", "300,1", "2,2"}) {
    // The size text is pasted into a Python tuple as width and height: "1,300" gives a picture 1
    // wide and 300 high. Each pass overwrites thin.bmp.
    auto made = RunShell("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (" + std::string(size) +
                         "), (9, 99, 199)).save('" + (folder / "thin.bmp").string() + "')\"");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    std::string second =
        TavruneFolder::EncodeSecond({"--source", (folder / "thin.bmp").string(), "--output", (folder / "thin.dcm").string()});
    auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
    bool accepted = std::string(size) == "2,2";
    EXPECT_EQ(run.exitStatus, accepted ? StatusConverted : StatusFailed) << size;
    EXPECT_EQ(std::filesystem::exists(folder / "thin.dcm"), accepted) << size;
    // Clears the output so that a later size cannot pass or fail on an earlier one's file. remove
    // only returns false when a refused size left nothing behind.
    std::filesystem::remove(folder / "thin.dcm");
  }
  // All passes share one log and one source path, so this line may come from either refusal.
  std::string failedLine = "| W | Load GetImageFromFile(" + (folder / "thin.bmp").string() + ") failed";
  EXPECT_NE(folder.LogText().find(failedLine), std::string::npos) << folder.LogText();
}

// A source that must be refused: the file's name, its bytes, and a text that has to appear
// somewhere in the log.
struct BadSourceCase {
  const char* name;
  std::vector<std::uint8_t> content;
  const char* logText;
  // A picture reader's refusal has its reason after the failure line instead.
  bool dataNotReady = true;
};

class BadSource : public testing::TestWithParam<BadSourceCase> {};

TEST_P(BadSource, EndsWithFailureAndItsLogLine) {
  TavruneFolder folder;
  const auto& badCase = GetParam();
  // empty.jpg and missing.jpg have the same empty content; only this condition keeps them apart,
  // since an empty file is still written while the missing one is not.
  if (std::string(badCase.name) != "missing.jpg") testing_support::WriteFileBytes(folder / badCase.name, badCase.content);
  std::string second =
      TavruneFolder::EncodeSecond({"--source", (folder / badCase.name).string(), "--output", (folder / "x.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "x.dcm"));
  std::string log = folder.LogText();
  EXPECT_NE(log.find(badCase.logText), std::string::npos) << log;
  // Compares two truth values, so the line must be present when dataNotReady is true and absent
  // when it is false.
  EXPECT_EQ(log.find("JPEG image data not ready") != std::string::npos, badCase.dataNotReady) << log;
}

// The extension decides, not the content: noextension starts with the same two bytes as
// picture.jpeg but is refused as an unsupported type. Likewise .mpg has a reader and .mpeg has
// none.
INSTANTIATE_TEST_SUITE_P(
    Sources, BadSource,
    testing::Values(BadSourceCase{"missing.jpg", {}, ") not exists"},
                    BadSourceCase{"empty.jpg", {}, "Load ESFile image error : JPEG error #"},
                    BadSourceCase{"text.jpg", {'h', 'e', 'l', 'l', 'o'}, "Load ESFile image error : JPEG error #"},
                    BadSourceCase{"cut.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, "Load ESFile image error : JPEG error #"},
                    BadSourceCase{"empty.mpg", {}, "Load ESFile image error : "},
                    BadSourceCase{"empty.bmp", {}, "Load GetImageFromFile(", false},
                    BadSourceCase{"truncated.bmp", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0}, "Load GetImageFromFile(", false},
                    BadSourceCase{"picture.jpeg", {0xFF, 0xD8, 0xFF, 0xD9}, "Load ESFile image error : JPEG error #"},
                    BadSourceCase{"picture.mpeg", {0, 0, 1, 0xBA}, "Image type [.mpeg] not supported", false},
                    BadSourceCase{"noextension", {0xFF, 0xD8}, "Image type [] not supported", false}),
    [](const testing::TestParamInfo<BadSourceCase>& info) {
      // gtest allows only letters, digits and underscores in a case name and rejects duplicates,
      // so "empty.jpg" becomes "empty_jpg" and names must still differ after the replacement. The
      // cast is needed because isalnum is undefined for negative values.
      std::string name = info.param.name;
      for (char& character : name)
        if (!isalnum(static_cast<unsigned char>(character))) character = '_';
      return name;
    });

// JPEG bytes under a .bmp name go to the picture reader and fail there; they are not passed on as
// a JPEG stream.
TEST(Conversion, MislabelledPictureIsRefusedByItsReader) {
  TavruneFolder folder;
  std::filesystem::copy_file(SourceFile("samples/sample.jpg"), folder / "photo.bmp");
  std::string second =
      TavruneFolder::EncodeSecond({"--source", (folder / "photo.bmp").string(), "--output", (folder / "x.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  EXPECT_NE(folder.LogText().find("Load GetImageFromFile("), std::string::npos) << folder.LogText();
}

TEST(Conversion, SourceBeyondThe32BitLimitIsRefused) {
  TavruneFolder folder;
  // A sparse file: large to the converter, nothing on disk.
  std::filesystem::path huge = folder / "huge.mp4";
  { std::ofstream create(huge); }
  // resize_file needs an existing file, hence the empty one created and closed above. 3 << 30 is
  // 3,221,225,472, which overflows a 32-bit int, so the constant is ull. It is still below
  // 4,294,967,296, so the refusal must come before the full unsigned range is used.
  std::filesystem::resize_file(huge, 3ull << 30);
  std::string second = TavruneFolder::EncodeSecond({"--source", huge.string(), "--output", (folder / "x.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
  EXPECT_EQ(run.exitStatus, StatusFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "x.dcm"));
  EXPECT_NE(folder.LogText().find("exceeds the 32-bit pixel data limit"), std::string::npos) << folder.LogText();
}
