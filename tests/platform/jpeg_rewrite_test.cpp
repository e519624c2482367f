// The progressive-to-sequential rewrite: the same pixels from a sequential
// stream, and a clean refusal of what it cannot rewrite faithfully.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/jpeg_frame.h"
#include "platform/jpeg_rewrite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Neither side is a multiple of 8 or 16, so the last blocks of every row and column are partly
// padding (61 = 7 * 8 + 5, 37 = 4 * 8 + 5) and the pixel comparison covers them too.
constexpr int Width = 61;
constexpr int Height = 37;

// Builds the input in memory: one component gives a greyscale stream, anything else RGB. The
// standard error manager ends the process on a fatal libjpeg error, so there is no failure result
// to check.
Bytes Encode(int components, bool progressive, bool withComment) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = Width;
  info.image_height = Height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  // Has to follow jpeg_set_defaults, which clears the scan script and sets the colour space that
  // this script is built from.
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // libjpeg takes extra markers only between jpeg_start_compress and the first scanline. The four
  // bytes go in without a terminating zero.
  if (withComment) jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>("kept"), 4);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(Width * components));
  for (int y = 0; y < Height; ++y) {
    // The cast keeps the low eight bits: x = 40, y = 2 gives 306 ^ 80 = 354, stored as 98.
    for (int x = 0; x < Width * components; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x * 7 + y * 13) ^ (x * y));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg allocated this buffer with malloc and jpeg_destroy_compress leaves it alone, so it is
  // copied first and then freed here.
  Bytes stream(buffer, buffer + size);
  std::free(buffer);
  return stream;
}

Bytes Decode(const Bytes& stream) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  // The output dimensions are settled by jpeg_start_decompress, so the buffer cannot be sized
  // earlier.
  Bytes pixels(static_cast<std::size_t>(info.output_width * info.output_height * info.output_components));
  // jpeg_read_scanlines advances output_scanline itself, which makes it both the loop counter and
  // the row offset.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {pixels.data() + info.output_scanline * info.output_width * info.output_components};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

// Looks for the bytes FF FE, skips the two length bytes and compares the first two characters of
// text. Adding to index rather than subtracting from the size keeps a short stream from wrapping
// the unsigned bound.
bool HasComment(const Bytes& stream, const char* text) {
  for (std::size_t index = 0; index + 8 < stream.size(); ++index)
    if (stream[index] == 0xFF && stream[index + 1] == 0xFE && stream[index + 4] == text[0] && stream[index + 5] == text[1])
      return true;
  return false;
}

TEST(JpegRewrite, ProgressiveBecomesSequentialWithTheSamePixels) {
  for (int components : {1, 3}) {
    Bytes progressive = Encode(components, true, true);
    ASSERT_EQ(InspectJpegFrame(progressive).marker, SofProgressive);
    Bytes sequential;
    ASSERT_TRUE(RewriteProgressiveAsSequential(progressive, sequential)) << components;
    TJpegFrame frame = InspectJpegFrame(sequential);
    EXPECT_EQ(frame.marker, SofBaseline);
    EXPECT_EQ(frame.components, components);
    EXPECT_EQ(frame.width, Width);
    EXPECT_EQ(frame.height, Height);
    EXPECT_TRUE(frame.jfif);  // the colour marker is written anew
    EXPECT_TRUE(HasComment(sequential, "kept"));
    // Exact equality needs the quantized coefficients carried over unchanged; decoding and
    // encoding again would usually shift some pixels.
    EXPECT_EQ(Decode(sequential), Decode(progressive)) << components;
  }
}

TEST(JpegRewrite, RefusesWhatItCannotRewriteFaithfully) {
  Bytes sequential;
  Bytes baseline = Encode(3, false, false);
  EXPECT_FALSE(RewriteProgressiveAsSequential(baseline, sequential));
  Bytes progressive = Encode(3, true, false);
  // Cut inside the scans: libjpeg would fill the rest with zeros and warn.
  for (std::size_t size : {progressive.size() / 2, progressive.size() - 3, std::size_t{0}, std::size_t{20}}) {
    // Cutting three bytes removes the two-byte end marker and the last byte of scan data, the
    // smallest damage tried here.
    Bytes cut(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(RewriteProgressiveAsSequential(cut, sequential)) << size;
  }
  // A frame that claims 65500 x 65500 pixels: its coefficients exceed the memory allowed.
  Bytes huge = progressive;
  for (std::size_t index = 0; index + 9 < huge.size(); ++index) {
    // After FF C2 come two length bytes and one precision byte, so height sits at offsets 5 and 6
    // and width at 7 and 8. FF DC is 65500.
    if (huge[index] == 0xFF && huge[index + 1] == 0xC2) {
      huge[index + 5] = huge[index + 7] = 0xFF;
      huge[index + 6] = huge[index + 8] = 0xDC;
      break;
    }
  }
  // Proves the patch hit the real frame header; otherwise the refusal below could have another
  // cause.
  ASSERT_EQ(InspectJpegFrame(huge).width, 65500);
  EXPECT_FALSE(RewriteProgressiveAsSequential(huge, sequential));
  Bytes garbage{0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x05, 0x08};
  EXPECT_FALSE(RewriteProgressiveAsSequential(garbage, sequential));
}

}  // namespace
