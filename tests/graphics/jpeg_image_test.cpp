/*
 * Checks how TJPEGImage loads files, hands over their bytes and compresses bitmaps, with libjpeg
 * called directly as the yardstick. FillPicture paints a repeatable bitmap, Compress writes it to
 * a memory stream, and the result is compared with the output of ReferenceCompress. One test also
 * walks the stream's segments with HeaderMarkers and turns it back into pixels with Decode. Failed
 * loads and refused bitmaps must leave the earlier picture or the stream as it was. The two C
 * headers come before jpeglib.h because it uses size_t and FILE without including them.
 */
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "graphics/jpeg_image.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The tests expect this picture to be 320 by 240 pixels.
const std::string SampleJpeg = std::string(TAVRUNE_SOURCE_DIR) + "/samples/sample.jpg";

// A smooth picture with some edges, so the compressed data is not trivial.
void FillPicture(TBitmap& bitmap, int width, int height, TPixelFormat format) {
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(width, height);
  // Every format but pf32bit is written as three bytes a pixel. For a format with fewer bits, fill
  // a pf24bit bitmap first and convert it afterwards, as the conversion test does.
  int step = format == TPixelFormat::pf32bit ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[step * x] = static_cast<std::uint8_t>(x * 255 / width);                  // blue
      row[step * x + 1] = static_cast<std::uint8_t>(y * 255 / height);             // green
      // Red alternates in squares of 16 pixels: at x = 16, y = 0 the sum is 1 and the value 220,
      // at x = 16, y = 16 it is 2 and the value 30.
      row[step * x + 2] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 220 : 30);  // red
      // The fourth byte is not zero, so a compressor that took it for a colour would give
      // different output.
      if (step == 4) row[step * x + 3] = 0x77;
    }
  }
}

struct TDecoded {
  int width = 0, height = 0;
  // Rows follow each other without padding, three bytes a pixel in the order red, green, blue.
  std::vector<std::uint8_t> rgb;
};

// Decodes with libjpeg directly; the test aborts on a libjpeg error.
TDecoded Decode(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  // The error handler has to be in place before the create call, which can already report errors
  // through it.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Reading the header chooses a default output space, so the choice of RGB must come after it and
  // before decompression starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  TDecoded decoded;
  decoded.width = static_cast<int>(info.output_width);
  decoded.height = static_cast<int>(info.output_height);
  decoded.rgb.resize(static_cast<std::size_t>(decoded.width) * decoded.height * 3);
  while (info.output_scanline < info.output_height) {
    // libjpeg advances output_scanline with each row it delivers, so the row's address is worked
    // out again every time round.
    JSAMPROW row = decoded.rgb.data() + static_cast<std::size_t>(info.output_scanline) * decoded.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return decoded;
}

// Compresses RGB samples with the settings the compressor promises, for a
// byte-for-byte comparison.
std::vector<std::uint8_t> ReferenceCompress(const TBitmap& bitmap) {
  int width = bitmap.Width(), height = bitmap.Height();
  // Only 24-bit and 32-bit bitmaps fit here, since the loop below reads whole bytes at this step.
  // Other formats must be converted by the caller.
  int step = bitmap.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // Bitmap rows hold blue, green, red and libjpeg is given red, green, blue: channel 0 reads byte
  // 2 of the pixel and channel 2 reads byte 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int channel = 0; channel < 3; ++channel)
        rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel] = bitmap.ScanLine(y)[step * x + 2 - channel];
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // A null buffer of size 0 makes libjpeg allocate the output itself; it then belongs to this
  // function, which releases it with free.
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  jpeg_mem_dest(&info, &output, &outputSize);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. Quality and DCT method
  // come afterwards, or the defaults would overwrite them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  info.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // The output pointer and size are final only after this call, so the bytes are copied after it
  // and before the buffer is freed.
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> bytes(output, output + outputSize);
  jpeg_destroy_compress(&info);
  std::free(output);
  return bytes;
}

struct TMarker {
  std::uint8_t code;
  // The bytes after the two length bytes, which are not included themselves.
  std::vector<std::uint8_t> payload;
};

// The markers before the first scan, from SOI.
std::vector<TMarker> HeaderMarkers(const std::vector<std::uint8_t>& bytes) {
  std::vector<TMarker> markers;
  // Starts behind the two SOI bytes, which carry no length.
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
    std::uint8_t code = bytes[at + 1];
    // The length includes its own two bytes but not the marker. An APP0 at 2 with length 16 has
    // its 14 payload bytes at 6 to 19, and the next marker stands at 20.
    std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
    markers.push_back({code, std::vector<std::uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 2 + length)});
    // Entropy-coded data without a length follows the scan header, so the walk cannot go on. The
    // scan header itself is already in the list.
    if (code == 0xDA) break;
    at += 2 + length;
  }
  return markers;
}

TEST(JpegImage, LoadKeepsTheFileBytesAndReadsTheHeaderSize) {
  TJPEGImage image;
  image.LoadFromFile(SampleJpeg);
  EXPECT_EQ(image.Width(), 320);
  EXPECT_EQ(image.Height(), 240);
  EXPECT_EQ(image.Data(), ReadFileBytes(SampleJpeg));
  // The address is kept to show that the buffer is handed on without copying, first out of the
  // image and then into the stream.
  const std::uint8_t* address = image.Data().data();
  std::vector<std::uint8_t> taken = image.TakeData();
  EXPECT_EQ(taken.data(), address);
  EXPECT_TRUE(image.Data().empty());
  TMemoryStream stream;
  stream.Adopt(std::move(taken));
  EXPECT_EQ(stream.Data(), address);
  // The size outlives the data: taking the bytes away does not reset the width.
  EXPECT_EQ(image.Width(), 320);
}

TEST(JpegImage, DataLibjpegCannotParseRaisesItsMessageCode) {
  TempDir folder;
  struct {
    std::vector<std::uint8_t> bytes;
    int code;
    std::string libraryText;  // libjpeg's own words for the code
  } cases[] = {
      {{'B', 'M', 0, 0, 0, 0, 0, 0}, JERR_NO_SOI, "Not a JPEG file: starts with 0x42 0x4d"},
      {{}, JERR_INPUT_EMPTY, "Empty input file"},
      {{0xFF, 0xD8, 0xFF, 0xD9}, JERR_NO_IMAGE, "JPEG datastream contains no image"},
  };
  // A good picture is loaded first, so that each failed load has something it could wrongly
  // replace.
  TJPEGImage image;
  image.LoadFromFile(SampleJpeg);
  for (const auto& item : cases) {
    WriteFileBytes(folder / "x.jpg", item.bytes);
    try {
      image.LoadFromFile((folder / "x.jpg").string());
      // A non-fatal failure, so the remaining cases still run.
      ADD_FAILURE() << "no error for code " << item.code;
    } catch (const EJpegError& error) {
      EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(item.code));
      EXPECT_EQ(error.LibraryText(), item.libraryText);
    }
    // The previous picture stays.
    EXPECT_EQ(image.Width(), 320);
    EXPECT_EQ(image.Data().size(), ReadFileBytes(SampleJpeg).size());
  }
  // A truncated file whose header is complete still gives its size.
  auto bytes = ReadFileBytes(SampleJpeg);
  bytes.resize(bytes.size() / 2);
  WriteFileBytes(folder / "half.jpg", bytes);
  image.LoadFromFile((folder / "half.jpg").string());
  EXPECT_EQ(image.Height(), 240);
}

TEST(JpegImage, CompressionFollowsTheFixedSettings) {
  TBitmap bitmap;
  // Neither side is a multiple of the 16-pixel blocks that 2x2 luma sampling gives: 70 is 4 * 16 +
  // 6 and 45 is 2 * 16 + 13. The padding at the right and bottom edges is therefore tested too.
  FillPicture(bitmap, 70, 45, TPixelFormat::pf24bit);
  TMemoryStream stream;
  TJPEGImage image;
  image.Compress(bitmap, stream);
  EXPECT_EQ(image.Width(), 70);
  EXPECT_EQ(image.Height(), 45);
  std::vector<std::uint8_t> bytes(stream.Data(), stream.Data() + stream.Size());
  ASSERT_GT(bytes.size(), 200u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes.back(), 0xD9);

  auto markers = HeaderMarkers(bytes);
  ASSERT_GE(markers.size(), 4u);
  // APP0 JFIF 1.01, no density unit, density 1:1.
  ASSERT_EQ(markers[0].code, 0xE0);
  const std::vector<std::uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1};
  // Only the first 12 payload bytes are compared; the two thumbnail sizes after them are left out.
  EXPECT_EQ(std::vector<std::uint8_t>(markers[0].payload.begin(), markers[0].payload.begin() + 12), jfif);
  bool sawFrame = false;
  for (const TMarker& marker : markers) {
    EXPECT_NE(marker.code, 0xC2) << "progressive frame";
    EXPECT_NE(marker.code, 0xDD) << "restart interval";
    // A first byte of 0 means 8-bit entries for table 0. The entry is rounded as (16 * 20 + 50) /
    // 100, which is 3 in whole numbers.
    if (marker.code == 0xDB && marker.payload[0] == 0) {
      // Quality 90 scales the standard luminance table by 20%: 16 becomes 3.
      EXPECT_EQ(marker.payload[1], 3);
    }
    if (marker.code != 0xC0) continue;
    sawFrame = true;
    // Six fixed bytes come first, then three for each component: id, sampling, table. The sampling
    // bytes are therefore at 7, 10 and 13.
    const auto& frame = marker.payload;
    EXPECT_EQ(frame[0], 8);
    EXPECT_EQ((frame[1] << 8) | frame[2], 45);
    EXPECT_EQ((frame[3] << 8) | frame[4], 70);
    ASSERT_EQ(frame[5], 3);
    EXPECT_EQ(frame[7], 0x22);  // luma 2x2
    EXPECT_EQ(frame[10], 0x11);
    EXPECT_EQ(frame[13], 0x11);
  }
  EXPECT_TRUE(sawFrame) << "no baseline SOF0";

  TDecoded decoded = Decode(bytes);
  ASSERT_EQ(decoded.width, 70);
  ASSERT_EQ(decoded.height, 45);
  // Adds up the absolute differences of all 70 * 45 * 3 = 9450 samples; the limit below applies to
  // their mean.
  double totalError = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 70; ++x)
      for (int channel = 0; channel < 3; ++channel) {
        int original = bitmap.ScanLine(y)[3 * x + 2 - channel];
        int back = decoded.rgb[(static_cast<std::size_t>(y) * 70 + x) * 3 + channel];
        totalError += std::abs(original - back);
      }
  // Chroma is halved in both directions, so the red edges cost a few levels; swapped
  // channels would cost about a hundred.
  EXPECT_LT(totalError / (70 * 45 * 3), 8.0);

  // Exactly what libjpeg gives for the same samples and settings.
  EXPECT_EQ(bytes, ReferenceCompress(bitmap));
}

TEST(JpegImage, ThirtyTwoBitRowsCompressLikeTheirColours) {
  TBitmap bitmap;
  // One pixel more than 32 and 16, so the last block in each direction holds a single column or
  // row of the picture.
  FillPicture(bitmap, 33, 17, TPixelFormat::pf32bit);
  TMemoryStream stream;
  TJPEGImage image;
  image.Compress(bitmap, stream);
  std::vector<std::uint8_t> bytes(stream.Data(), stream.Data() + stream.Size());
  EXPECT_EQ(bytes, ReferenceCompress(bitmap));
}

// Bitmaps of fewer bits a pixel are compressed row by row as the 24-bit picture
// they convert to; more rows than the compressor takes at a time, and a width
// that packs into partial bytes.
TEST(JpegImage, OtherPixelFormatsCompressLikeTheir24BitConversion) {
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                              TPixelFormat::pf15bit, TPixelFormat::pf16bit}) {
    SCOPED_TRACE(static_cast<int>(format));
    TBitmap converted;
    FillPicture(converted, 37, 41, TPixelFormat::pf24bit);
    // Going down to the format and back loses the same colours that the bitmap below loses, so the
    // reference has to start from this copy and not from the original picture.
    converted.SetPixelFormat(format);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    TBitmap bitmap;
    FillPicture(bitmap, 37, 41, TPixelFormat::pf24bit);
    bitmap.SetPixelFormat(format);
    TMemoryStream stream;
    TJPEGImage image;
    image.Compress(bitmap, stream);
    std::vector<std::uint8_t> bytes(stream.Data(), stream.Data() + stream.Size());
    EXPECT_EQ(bytes, ReferenceCompress(converted));
    EXPECT_EQ(image.Width(), 37);
    EXPECT_EQ(image.Height(), 41);
  }
}

TEST(JpegImage, RefusedBitmapsLeaveTheStreamUnchanged) {
  TMemoryStream stream;
  // The stream starts with content and its position at the end, so both an overwrite and a rewind
  // would be noticed.
  stream.WriteBuffer("abc", 3);
  TJPEGImage image;
  TBitmap empty;
  try {
    image.Compress(empty, stream);
    FAIL();
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(JERR_EMPTY_IMAGE));
  }
  // Too wide for JPEG, in 24 bits and in one bit a pixel, whose rows would be
  // converted: refused before any row is asked for.
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf1bit}) {
    TBitmap tooWide;
    tooWide.SetPixelFormat(format);
    // libjpeg accepts at most 65500 pixels a side.
    tooWide.SetSize(70000, 1);
    try {
      image.Compress(tooWide, stream);
      FAIL();
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }
  }
  // Checked once after all three refusals: not even a start-of-image marker may have been written.
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_EQ(stream.Position(), 3);
}

}  // namespace
