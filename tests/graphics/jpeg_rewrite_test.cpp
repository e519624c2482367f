// The progressive-to-sequential rewrite: the same pixels from a sequential
// stream, and a clean refusal of what it cannot rewrite faithfully.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "graphics/jpeg_frame.h"
#include "graphics/jpeg_rewrite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int Width = 61;
constexpr int Height = 37;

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
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  if (withComment) jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>("kept"), 4);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(Width * components));
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width * components; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>((x * 7 + y * 13) ^ (x * y));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes stream(buffer, buffer + size);
  std::free(buffer);
  return stream;
}

// smoothing: libjpeg's own guess of the coefficients a cut progressive stream
// never reached; without it they are zero.
Bytes Decode(const Bytes& stream, bool smoothing = true) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  error.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&info, TRUE);
  info.do_block_smoothing = smoothing ? TRUE : FALSE;
  jpeg_start_decompress(&info);
  Bytes pixels(static_cast<std::size_t>(info.output_width * info.output_height * info.output_components));
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {pixels.data() + info.output_scanline * info.output_width * info.output_components};
    jpeg_read_scanlines(&info, rows, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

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
    ASSERT_EQ(RewriteProgressiveAsSequential(progressive, sequential), TRewriteResult::Rewritten) << components;
    TJpegFrame frame = InspectJpegFrame(sequential);
    EXPECT_EQ(frame.marker, SofBaseline);
    EXPECT_EQ(frame.components, components);
    EXPECT_EQ(frame.width, Width);
    EXPECT_EQ(frame.height, Height);
    EXPECT_TRUE(frame.jfif);  // the colour marker is written anew
    EXPECT_TRUE(HasComment(sequential, "kept"));
    EXPECT_EQ(Decode(sequential), Decode(progressive)) << components;
  }
}

// The position of the index-th start-of-scan marker, or the stream's size.
std::size_t StartOfScan(const Bytes& stream, int index) {
  for (std::size_t at = 0; at + 1 < stream.size(); ++at)
    if (stream[at] == 0xFF && stream[at + 1] == 0xDA && index-- == 0) return at;
  return stream.size();
}

// The middle of the entropy-coded data of the index-th scan: a cut there ends
// the stream inside a scan, not inside a marker segment.
std::size_t MiddleOfScan(const Bytes& stream, int index) {
  const std::size_t marker = StartOfScan(stream, index);
  const std::size_t data = marker + 2 + (std::size_t{stream[marker + 2]} << 8 | stream[marker + 3]);
  std::size_t end = data;
  while (end + 1 < stream.size() && !(stream[end] == 0xFF && stream[end + 1] != 0 && (stream[end + 1] & 0xF8) != 0xD0))
    ++end;
  return (data + end) / 2;
}

// A stream that only ends early is still rewritten: what it never reached is
// zero in the sequential stream, exactly as libjpeg shows the cut stream when it
// does not guess the missing coefficients.
TEST(JpegRewrite, CutStreamIsRewrittenWithTheSamePixels) {
  Bytes progressive = Encode(3, true, false);
  const std::size_t cuts[] = {MiddleOfScan(progressive, 0), MiddleOfScan(progressive, 1),
                              MiddleOfScan(progressive, 4), progressive.size() - 3};
  for (std::size_t size : cuts) {
    Bytes cut(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(size));
    Bytes sequential;
    ASSERT_EQ(RewriteProgressiveAsSequential(cut, sequential), TRewriteResult::RewrittenFromCutStream) << size;
    EXPECT_EQ(InspectJpegFrame(sequential).marker, SofBaseline);
    EXPECT_EQ(Decode(sequential), Decode(cut, false)) << size;
    EXPECT_NE(Decode(sequential), Decode(progressive)) << size;
  }
}

TEST(JpegRewrite, RefusesWhatItCannotRewriteFaithfully) {
  Bytes sequential;
  Bytes baseline = Encode(3, false, false);
  EXPECT_EQ(RewriteProgressiveAsSequential(baseline, sequential), TRewriteResult::NotRewritten);
  Bytes progressive = Encode(3, true, false);
  // Cut before any scan: there is no picture to keep.
  for (std::size_t size : {std::size_t{0}, std::size_t{20}}) {
    Bytes cut(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(RewriteProgressiveAsSequential(cut, sequential), TRewriteResult::NotRewritten) << size;
  }
  // Damage besides the early end: stray bytes before a scan, then the cut.
  Bytes damaged = progressive;
  const std::size_t secondScan = StartOfScan(damaged, 1);
  ASSERT_LT(secondScan, damaged.size());
  damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(secondScan), {0x00, 0x11, 0x22});
  damaged.resize(damaged.size() * 3 / 4);
  EXPECT_EQ(RewriteProgressiveAsSequential(damaged, sequential), TRewriteResult::NotRewritten);
  // A scan ended by an end-of-image marker in its middle is damage, not a plain cut.
  Bytes endedInside(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(progressive.size() / 2));
  endedInside.insert(endedInside.end(), {0xFF, 0xD9});
  EXPECT_EQ(RewriteProgressiveAsSequential(endedInside, sequential), TRewriteResult::NotRewritten);
  // A frame that claims 65500 x 65500 pixels: its coefficients exceed the memory allowed.
  Bytes huge = progressive;
  for (std::size_t index = 0; index + 9 < huge.size(); ++index) {
    if (huge[index] == 0xFF && huge[index + 1] == 0xC2) {
      huge[index + 5] = huge[index + 7] = 0xFF;
      huge[index + 6] = huge[index + 8] = 0xDC;
      break;
    }
  }
  ASSERT_EQ(InspectJpegFrame(huge).width, 65500);
  EXPECT_EQ(RewriteProgressiveAsSequential(huge, sequential), TRewriteResult::NotRewritten);
  Bytes garbage{0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x05, 0x08};
  EXPECT_EQ(RewriteProgressiveAsSequential(garbage, sequential), TRewriteResult::NotRewritten);
}

// A comment segment of length bytes of text, put right after the start of image.
Bytes WithComment(Bytes stream, std::size_t length) {
  const std::size_t segment = length + 2;
  Bytes marker{0xFF, 0xFE, static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)};
  marker.resize(marker.size() + length, 'c');
  stream.insert(stream.begin() + 2, marker.begin(), marker.end());
  return stream;
}

// The first scan's point transform raised to 13 makes libjpeg read DC values
// far beyond what a baseline stream can code; the compressor stops on them only
// after a long comment has grown its output. Found by fuzzing: the failure must
// release the output exactly once.
TEST(JpegRewrite, CoefficientsOutOfRangeAfterALongCommentAreRefusedCleanly) {
  Bytes progressive = WithComment(Encode(3, true, false), 20000);
  const std::size_t firstScan = StartOfScan(progressive, 0);
  ASSERT_EQ(progressive[firstScan + 4], 3);              // three components in the DC scan
  const std::size_t successiveApproximation = firstScan + 2 + 2 + 1 + 3 * 2 + 2;
  progressive[successiveApproximation] = 13;            // Ah 0, Al 13
  Bytes cut(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(StartOfScan(progressive, 1)));
  Bytes sequential;
  EXPECT_EQ(RewriteProgressiveAsSequential(cut, sequential), TRewriteResult::NotRewritten);
  EXPECT_TRUE(sequential.empty());
}

}  // namespace
