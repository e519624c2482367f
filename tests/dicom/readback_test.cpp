// Files of the writer read back by independent readers: dcmdump, pydicom and
// dcmj2pnm, with a real JPEG stream and real MPEG streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs std::size_t and FILE declared before it.
#include <jpeglib.h>

#include "dicom/dcm_writer.h"
#include "dicom_test_support.h"

namespace {

using dicom_test::Bytes;
using dicom_test::MakeStillRecord;
using dicom_test::MakeVideoRecord;
using dicom_test::TDicomWriterTest;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

// Rows are packed without padding, so pixel (x, y) starts at (y * width + x) * 3 and samples holds
// width * height * 3 bytes. The JPEG and PPM helpers below rely on this layout.
struct TRgbPicture {
  int width = 0;
  int height = 0;
  Bytes samples;  // rows of R, G, B
};

// Encodes through libjpeg into memory. The standard error handler ends the process on a fatal
// error, which is why the calls have no error paths of their own.
Bytes CompressJpeg(const TRgbPicture& picture) {
  jpeg_compress_struct compressor;
  jpeg_error_mgr errors;
  compressor.err = jpeg_std_error(&errors);
  jpeg_create_compress(&compressor);
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  // Given a null buffer, libjpeg allocates one itself and enlarges it as needed. The pointer and
  // size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&compressor, &output, &outputSize);
  compressor.image_width = static_cast<JDIMENSION>(picture.width);
  compressor.image_height = static_cast<JDIMENSION>(picture.height);
  compressor.input_components = 3;
  compressor.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that must be set before this call. The quality comes
  // after it, since the defaults would overwrite the quantization tables again.
  jpeg_set_defaults(&compressor);
  jpeg_set_quality(&compressor, 90, TRUE);
  jpeg_start_compress(&compressor, TRUE);
  while (compressor.next_scanline < compressor.image_height) {
    // libjpeg's row type is not const although the compressor only reads the row. For a picture 64
    // wide, scanline 2 starts at byte 2 * 64 * 3 = 384.
    JSAMPROW row = const_cast<JSAMPROW>(&picture.samples[compressor.next_scanline * picture.width * 3]);
    jpeg_write_scanlines(&compressor, &row, 1);
  }
  jpeg_finish_compress(&compressor);
  Bytes stream(output, output + outputSize);
  jpeg_destroy_compress(&compressor);
  // Destroying the compressor does not release the memory destination's buffer. It belongs to the
  // caller and is freed only after its bytes have been copied into stream.
  std::free(output);
  return stream;
}

// Gives the reference for the decoded DICOM picture. JPEG loses detail, so the reader's result has
// to be compared with a decoding of the same stream and not with the original gradient.
TRgbPicture DecompressJpeg(const Bytes& stream) {
  jpeg_decompress_struct decompressor;
  jpeg_error_mgr errors;
  decompressor.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompressor);
  jpeg_mem_src(&decompressor, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&decompressor, TRUE);
  // Reading the header sets a default output colour space, so the choice of RGB must come after it
  // and before decompression starts. The output dimensions used below are valid once decompression
  // has started.
  decompressor.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decompressor);
  TRgbPicture picture;
  picture.width = static_cast<int>(decompressor.output_width);
  picture.height = static_cast<int>(decompressor.output_height);
  picture.samples.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  while (decompressor.output_scanline < decompressor.output_height) {
    JSAMPROW row = &picture.samples[decompressor.output_scanline * picture.width * 3];
    jpeg_read_scanlines(&decompressor, &row, 1);
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return picture;
}

// Red follows x, green follows y and blue follows both, so swapped axes or channels change the
// samples. Width and height must be at least 2, or the divisions fail. At 64 by 48 the largest
// blue value is (63 + 47) * 2 = 220, which still fits a byte.
TRgbPicture Gradient(int width, int height) {
  TRgbPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.samples.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
      picture.samples.push_back(static_cast<std::uint8_t>(y * 255 / (height - 1)));
      picture.samples.push_back(static_cast<std::uint8_t>((x + y) * 2));
    }
  }
  return picture;
}

// Binary PPM (P6, maxval 255) as dcmj2pnm writes it.
TRgbPicture ReadPpm(const Bytes& file) {
  std::string header;
  std::size_t position = 0;
  int fields = 0;
  std::vector<int> numbers;
  std::string magic;
  // Collects four header fields: the magic, width, height and maxval. A header that ends early
  // leaves too few numbers and is rejected by the check after the loop.
  while (fields < 4 && position < file.size()) {
    while (position < file.size() && std::isspace(file[position])) ++position;
    // A comment runs to the end of its line and does not count as a field. Its newline is skipped
    // as white space in the next round.
    if (position < file.size() && file[position] == '#') {
      while (position < file.size() && file[position] != '\n') ++position;
      continue;
    }
    std::string token;
    while (position < file.size() && !std::isspace(file[position])) token += static_cast<char>(file[position++]);
    if (fields == 0) {
      magic = token;
    } else {
      numbers.push_back(std::stoi(token));
    }
    ++fields;
  }
  // Exactly one byte is skipped, because the first samples may themselves have white space values
  // such as 10 or 32.
  ++position;  // the one whitespace byte after maxval
  if (magic != "P6" || numbers.size() != 3 || numbers[2] != 255) throw std::runtime_error("not an 8-bit P6 file");
  TRgbPicture picture{numbers[0], numbers[1], {}};
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height * 3;
  if (file.size() - position < count) throw std::runtime_error("PPM too short");
  picture.samples.assign(file.begin() + position, file.begin() + position + count);
  return picture;
}

// Splits at the first equals sign, so a value may contain more of them. Lines without one are
// passed over, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadKeyValues(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Single quotes keep spaces and shell characters literal. The path itself must not contain a
// single quote.
std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// dcmdump reads the whole file and reports nothing about its structure.
void ExpectCleanDump(const std::filesystem::path& file) {
  // Error output is merged in, so that messages dcmdump writes there also pass through the line
  // check below.
  const auto result = RunShell("dcmdump " + Quote(file) + " 2>&1");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so the same
    // letters inside a dumped value do not count.
    EXPECT_NE(line.rfind("E:", 0), 0u) << line;
    EXPECT_NE(line.rfind("W:", 0), 0u) << line;
  }
  // The transfer syntax element shows that the file meta header was read, and a PixelSequence
  // shows that the pixel data is stored encapsulated.
  EXPECT_NE(result.output.find("(0002,0010) UI"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("(7fe0,0010) OB (PixelSequence"), std::string::npos) << result.output;
}

// A failed script is recorded but does not stop the test. The map then lacks keys, and a caller
// reading one with operator[] gets an empty string, which fails its comparison.
std::map<std::string, std::string> ReadWithPydicom(const std::filesystem::path& file,
                                                   const std::filesystem::path& stream) {
  const std::string script = std::string(TAVRUNE_SOURCE_DIR) + "/tests/dicom/dicom_readback.py";
  const auto result = RunShell("/usr/bin/python3 " + Quote(script) + " " + Quote(file) + " " + Quote(stream) + " 2>&1");
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  return ReadKeyValues(result.output);
}

class ReadBack : public TDicomWriterTest {};

// Wraps a real JPEG stream and checks the file in three ways: its structure with dcmdump, its
// attributes and fragment with pydicom, and its pixels with dcmj2pnm.
TEST_F(ReadBack, StillPictureWithARealJpegStream) {
  const TRgbPicture picture = Gradient(64, 48);
  const Bytes jpeg = CompressJpeg(picture);
  const auto streamFile = temp_ / "stream.jpg";
  testing_support::WriteFileBytes(streamFile, jpeg);

  TDcmConvertData record = MakeStillRecord(jpeg, 64, 48);
  record.PatientName = "Doe^Jane";
  record.PatientID = "12345";
  record.StudyDescription = "Fundus";
  record.Laterality = "R";
  record.ImageType = "DERIVED\\SECONDARY";
  const auto file = OutputPath("still.dcm");
  ASSERT_TRUE(SaveDicomFile(file.string(), record));

  ExpectCleanDump(file);

  auto values = ReadWithPydicom(file, streamFile);
  // This is the Secondary Capture class, expected both in the data set and in the file meta
  // header. The transfer syntax below is JPEG Baseline.
  EXPECT_EQ(values["SOPClassUID"], "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(values["MediaStorageSOPClassUID"], "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(values["TransferSyntaxUID"], "1.2.840.10008.1.2.4.50");
  EXPECT_EQ(values["SameInstance"], "1");
  // Rows is the height and Columns the width. The picture is not square, so exchanging them would
  // show here.
  EXPECT_EQ(values["Rows"], "48");
  EXPECT_EQ(values["Columns"], "64");
  EXPECT_EQ(values["NumberOfFrames"], "1");
  EXPECT_EQ(values["HasOffsetTable"], "1");
  // Offsets count from the first fragment, so a single frame has the one offset 0.
  EXPECT_EQ(values["Offsets"], "0");
  EXPECT_EQ(values["Fragments"], "1");
  EXPECT_EQ(values["FragmentMatches"], "1");

  const auto ppm = temp_ / "decoded.ppm";
  const auto result = RunShell("dcmj2pnm +op " + Quote(file) + " " + Quote(ppm) + " 2>&1");
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  const TRgbPicture decoded = ReadPpm(ReadFileBytes(ppm));
  const TRgbPicture reference = DecompressJpeg(jpeg);
  // Equal sizes are asserted first, because the loop below uses one index for both sample arrays.
  ASSERT_EQ(decoded.width, reference.width);
  ASSERT_EQ(decoded.height, reference.height);
  ASSERT_EQ(decoded.samples.size(), reference.samples.size());
  int largestDifference = 0;
  for (std::size_t index = 0; index < decoded.samples.size(); ++index) {
    largestDifference = std::max(largestDifference, std::abs(decoded.samples[index] - reference.samples[index]));
  }
  // One step of difference is allowed because two JPEG decoders may round differently in the
  // inverse transform and the colour conversion.
  EXPECT_LE(largestDifference, 1);
}

// The name becomes the test's suffix, sample is a file name below tests/data, and transferSyntax
// must fit the coding of that stream.
struct TVideoCase {
  const char* name;
  const char* sample;
  const char* transferSyntax;
};

class VideoReadBack : public TDicomWriterTest, public ::testing::WithParamInterface<TVideoCase> {};

TEST_P(VideoReadBack, RealMpegStreamWrappedUnchanged) {
  const auto sample = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "tests" / "data" / GetParam().sample;
  // A missing sample is reported as skipped, not as a failure, so the suite also runs without the
  // video files.
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << sample << " is not there yet";
  const Bytes stream = ReadFileBytes(sample);
  TDcmConvertData record = MakeVideoRecord(stream);
  // Replaces whatever the helper put there, since the two samples differ in coding while the
  // remaining expectations are shared.
  record.TransferSyntaxUID = GetParam().transferSyntax;
  const auto file = OutputPath("video.dcm");
  ASSERT_TRUE(SaveDicomFile(file.string(), record));

  ExpectCleanDump(file);

  auto values = ReadWithPydicom(file, sample);
  EXPECT_EQ(values["SOPClassUID"], "1.2.840.10008.5.1.4.1.1.77.1.4.1");
  EXPECT_EQ(values["MediaStorageSOPClassUID"], "1.2.840.10008.5.1.4.1.1.77.1.4.1");
  EXPECT_EQ(values["TransferSyntaxUID"], GetParam().transferSyntax);
  EXPECT_EQ(values["SameInstance"], "1");
  EXPECT_EQ(values["Rows"], "480");
  EXPECT_EQ(values["Columns"], "720");
  EXPECT_EQ(values["NumberOfFrames"], "685");
  EXPECT_EQ(values["PhotometricInterpretation"], "YBR_PARTIAL_420");
  // The stream is stored whole: one fragment carries all 685 frames, and there is no offset table
  // to point at single frames.
  EXPECT_EQ(values["HasOffsetTable"], "0");
  EXPECT_EQ(values["Fragments"], "1");
  EXPECT_EQ(values["FragmentMatches"], "1");
}

// The two syntaxes are MPEG2 Main Profile at Main Level and MPEG-4 AVC/H.264 High Profile.
// GoogleTest accepts only letters, digits and underscores in the names returned here.
INSTANTIATE_TEST_SUITE_P(Samples, VideoReadBack,
                         ::testing::Values(TVideoCase{"Mpeg2", "sample.mpg", "1.2.840.10008.1.2.4.100"},
                                           TVideoCase{"Mpeg4", "sample.mp4", "1.2.840.10008.1.2.4.102"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
