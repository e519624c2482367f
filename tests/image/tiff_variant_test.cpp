// The TIFF variants beyond plain strips, on small files built in memory:
// Deflate, JPEG, tiles, Group 4 and two-dimensional Group 3 fax, BigTIFF, deep,
// signed and floating-point samples, alpha beside a palette; the colour of
// every pixel, big pictures spread over threads, and damaged data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image/decoder.h"
#include "image/image_messages.h"
#include "image/jpeg_test_encoder.h"
#include "image/reader_test_support.h"
#include "image/tiff_reader.h"
#include "image/tiff_test_file.h"
#include "platform/exception.h"

namespace {

using namespace tiff_testing;
using jpeg_testing::EncodeJpeg;
using jpeg_testing::TJpegKind;
using reader_testing::Grey;
using reader_testing::Load;
using reader_testing::PixelOf;
using reader_testing::TRgb;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// 8-bit RGB rows of a 3 x 2 picture whose pixel (x, y) is (10x + y, 50 + x, 200 - 30y).
std::vector<std::uint8_t> Rgb8Rows() {
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      rows.insert(rows.end(), {std::uint8_t(10 * x + y), std::uint8_t(50 + x), std::uint8_t(200 - 30 * y)});
  return rows;
}
TRgb Rgb8Pixel(int x, int y) { return TRgb{10 * x + y, 50 + x, 200 - 30 * y}; }

// Horizontal differencing of 8-bit samples, `stride` apart, in rows of rowSize bytes.
std::vector<std::uint8_t> Differenced(std::vector<std::uint8_t> rows, std::size_t rowSize, std::size_t stride) {
  for (std::size_t start = 0; start < rows.size(); start += rowSize)
    for (std::size_t index = rowSize - 1; index >= stride; --index)
      rows[start + index] = std::uint8_t(rows[start + index] - rows[start + index - stride]);
  return rows;
}

// Bits written as '0' and '1' (anything else skipped), padded with zeros to a byte.
std::vector<std::uint8_t> BitString(const std::string& bits) {
  std::vector<std::uint8_t> out;
  int count = 0;
  for (char bit : bits) {
    if (bit != '0' && bit != '1') continue;
    if (count % 8 == 0) out.push_back(0);
    if (bit == '1') out.back() |= std::uint8_t(0x80 >> (count % 8));
    ++count;
  }
  return out;
}

// The 8 x 5 fax picture of the coded rows below: white; black 2..5; black 2..5;
// black 3..6; white. Black pixels are 1 bits; photometric 0 shows them black.
TRgb FaxPixel(int x, int y) {
  const bool black = (y == 1 || y == 2) ? (x >= 2 && x <= 5) : y == 3 ? (x >= 3 && x <= 6) : false;
  return Grey(black ? 0 : 255);
}
// T.6 modes: row 0 V0 against the white row above; row 1 horizontal (white 2
// "0111", black 4 "011") and V0; row 2 three V0; row 3 VR1, VR1, V0; row 4
// pass (over the black run above) and V0.
const char* Fax4Rows = "1 | 001 0111 011 1 | 1 1 1 | 011 011 1 | 0001 1";
// T.4 two-dimensional: each row after an end-of-line code and a tag bit, row 0
// by runs (white 8 "10011"), the others against the row above.
const char* Fax3TwoDimensionalRows =
    "000000000001 1 10011 | 000000000001 0 001 0111 011 1 | 000000000001 0 1 1 1 | 000000000001 0 011 011 1 | "
    "000000000001 0 0001 1";

TTiffFile FaxPicture(std::uint32_t compression, const char* rows, bool reversed) {
  std::vector<std::uint8_t> coded = BitString(rows);
  if (reversed)
    for (std::uint8_t& byte : coded) byte = ReversedBytes[byte];
  TTiffFile file = Picture(8, 5, 1, 1, 0, coded).Set(259, Short, {compression});
  if (compression == 3) file.Set(292, Long, {1});
  if (reversed) file.Set(266, Short, {2});
  return file;
}

// A grey picture of 20 x 10 in tiles of 16 x 8: four tiles, those on the right
// and bottom edges reaching past the picture with samples of 0xEE.
int TiledGrey(int x, int y) { return (x * 7 + y * 13) & 255; }

std::vector<std::uint8_t> GreyTile(int column, int row, bool predictor) {
  std::vector<std::uint8_t> tile;
  for (int y = row * 8; y < row * 8 + 8; ++y)
    for (int x = column * 16; x < column * 16 + 16; ++x)
      tile.push_back(x < 20 && y < 10 ? std::uint8_t(TiledGrey(x, y)) : 0xEE);
  return predictor ? Differenced(tile, 16, 1) : tile;
}

TTiffFile TiledGreyPicture(std::uint32_t compression, bool predictor, int tilesListed = 4) {
  TTiffFile file = Picture(20, 10, 8, 1, 1, {});
  file.strips.clear();
  file.autoStrips = false;
  file.Set(259, Short, {compression}).Remove(278).Set(322, Short, {16}).Set(323, Short, {8});
  if (predictor) file.Set(317, Short, {2});
  for (int tile = 0; tile < tilesListed; ++tile) {
    std::vector<std::uint8_t> bytes = GreyTile(tile % 2, tile / 2, predictor);
    file.strips.push_back(compression == 8 ? Deflated(bytes) : bytes);
  }
  // The tiles go after the header; their offsets and counts are the strips'.
  std::vector<std::uint32_t> offsets, counts;
  std::uint32_t offset = 8;
  for (const auto& tile : file.strips) {
    offsets.push_back(offset);
    counts.push_back(std::uint32_t(tile.size()));
    offset += std::uint32_t(tile.size());
  }
  file.Set(324, Long, offsets).Set(325, Long, counts);
  return file;
}

// Stored samples of `bytes` bytes each in the file's byte order.
std::vector<std::uint8_t> Samples(const std::vector<std::uint64_t>& values, int bytes, bool bigEndian) {
  std::vector<std::uint8_t> out;
  for (std::uint64_t value : values)
    for (int index = 0; index < bytes; ++index)
      out.push_back(std::uint8_t(value >> (8 * (bigEndian ? bytes - 1 - index : index))));
  return out;
}

std::uint32_t FloatBits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// A row of 32-bit floats under the floating-point predictor of a little-endian
// file: the bytes in planes, most significant first, then differenced.
std::vector<std::uint8_t> FloatPredicted(const std::vector<float>& values, std::size_t stride) {
  const std::size_t count = values.size();
  std::vector<std::uint8_t> planes(count * 4);
  for (std::size_t index = 0; index < count; ++index)
    for (std::size_t byte = 0; byte < 4; ++byte)
      planes[byte * count + index] = std::uint8_t(FloatBits(values[index]) >> (8 * (3 - byte)));
  for (std::size_t index = planes.size() - 1; index >= stride; --index)
    planes[index] = std::uint8_t(planes[index] - planes[index - stride]);
  return planes;
}

struct TVariantCase {
  const char* name;
  std::function<TTiffFile()> file;
  int width, height;
  std::function<TRgb(int x, int y)> expected;
};

std::vector<TVariantCase> VariantCases() {
  std::vector<TVariantCase> cases;
  cases.push_back({"compression_absent_is_uncompressed",
                   [] { return Picture(3, 2, 8, 3, 2, Rgb8Rows()).Remove(259); }, 3, 2, Rgb8Pixel});
  cases.push_back({"deflate", [] { return Picture(3, 2, 8, 3, 2, Deflated(Rgb8Rows())).Set(259, Short, {8}); }, 3, 2,
                   Rgb8Pixel});
  cases.push_back({"old_deflate_predictor_big_endian",
                   [] {
                     return Picture(3, 2, 8, 3, 2, Deflated(Differenced(Rgb8Rows(), 9, 3)), true)
                         .Set(259, Short, {32946})
                         .Set(317, Short, {2});
                   },
                   3, 2, Rgb8Pixel});
  cases.push_back({"deflate_cut_short_leaves_rows_black",
                   [] {
                     // Row 0 in a stored block, row 1 in a block the stream never finishes.
                     std::vector<std::uint8_t> rows = Rgb8Rows();
                     std::vector<std::uint8_t> stream = {0x78, 0x01, 0x00, 9, 0, 0xF6, 0xFF};
                     stream.insert(stream.end(), rows.begin(), rows.begin() + 9);
                     return Picture(3, 2, 8, 3, 2, stream).Set(259, Short, {8});
                   },
                   3, 2, [](int x, int y) { return y == 0 ? Rgb8Pixel(x, y) : TRgb{0, 0, 0}; }});
  cases.push_back({"fax4", [] { return FaxPicture(4, Fax4Rows, false); }, 8, 5, FaxPixel});
  cases.push_back({"fax4_fill_order_2", [] { return FaxPicture(4, Fax4Rows, true); }, 8, 5, FaxPixel});
  cases.push_back({"fax3_two_dimensional", [] { return FaxPicture(3, Fax3TwoDimensionalRows, false); }, 8, 5,
                   FaxPixel});
  cases.push_back({"fax3_two_dimensional_fill_order_2", [] { return FaxPicture(3, Fax3TwoDimensionalRows, true); },
                   8, 5, FaxPixel});
  cases.push_back({"tiles_uncompressed_cropped_at_the_edges", [] { return TiledGreyPicture(1, false); }, 20, 10,
                   [](int x, int y) { return Grey(TiledGrey(x, y)); }});
  cases.push_back({"tiles_deflate_predictor_within_each_tile", [] { return TiledGreyPicture(8, true); }, 20, 10,
                   [](int x, int y) { return Grey(TiledGrey(x, y)); }});
  cases.push_back({"tiles_the_file_does_not_list_stay_black", [] { return TiledGreyPicture(1, false, 3); }, 20, 10,
                   [](int x, int y) { return Grey(x >= 16 && y >= 8 ? 0 : TiledGrey(x, y)); }});
  cases.push_back({"tiles_of_separate_planes",
                   [] {
                     // RGB 20 x 10 in tiles of 16 x 8: red, green and blue planes of four tiles each.
                     TTiffFile file = TiledGreyPicture(1, false);
                     std::vector<std::uint32_t> offsets, counts;
                     file.strips.clear();
                     for (int plane = 0; plane < 3; ++plane)
                       for (int tile = 0; tile < 4; ++tile) {
                         std::vector<std::uint8_t> bytes = GreyTile(tile % 2, tile / 2, false);
                         for (std::uint8_t& byte : bytes) byte = std::uint8_t(byte + 40 * plane);
                         offsets.push_back(std::uint32_t(8 + 128 * file.strips.size()));
                         counts.push_back(128);
                         file.strips.push_back(bytes);
                       }
                     return file.Set(262, Short, {2}).Set(277, Short, {3}).Set(258, Short, {8, 8, 8})
                         .Set(284, Short, {2}).Set(324, Long, offsets).Set(325, Long, counts);
                   },
                   20, 10,
                   [](int x, int y) {
                     const int grey = TiledGrey(x, y);
                     return TRgb{grey, (grey + 40) & 255, (grey + 80) & 255};
                   }});
  cases.push_back({"bigtiff",
                   [] {
                     TTiffFile file = Picture(3, 2, 8, 3, 2, Rgb8Rows());
                     file.bigTiff = true;
                     return file;
                   },
                   3, 2, Rgb8Pixel});
  cases.push_back({"bigtiff_big_endian_deflate",
                   [] {
                     TTiffFile file = Picture(3, 2, 8, 3, 2, Deflated(Rgb8Rows()), true).Set(259, Short, {8});
                     file.bigTiff = true;
                     return file;
                   },
                   3, 2, Rgb8Pixel});
  // 12 bits, packed from the most significant bit: 0xFFF, 0x800, 0x000.
  cases.push_back({"grey12", [] { return Picture(3, 1, 12, 1, 1, Bytes({0xFF, 0xF8, 0x00, 0x00, 0x00})); }, 3, 1,
                   [](int x, int) { return Grey(x == 0 ? 255 : x == 1 ? 128 : 0); }});
  cases.push_back({"grey24_big_endian",
                   [] { return Picture(3, 1, 24, 1, 1, Samples({0xFFFFFF, 0x800000, 0}, 3, true), true); }, 3, 1,
                   [](int x, int) { return Grey(x == 0 ? 255 : x == 1 ? 128 : 0); }});
  cases.push_back({"grey32_predictor",
                   [] {
                     // 0, then +0x80000000, then +0x7FFFFFFF: 0, half, the largest.
                     return Picture(3, 1, 32, 1, 1, Samples({0, 0x80000000, 0x7FFFFFFF}, 4, false)).Set(317, Short, {2});
                   },
                   3, 1, [](int x, int) { return Grey(x == 0 ? 0 : x == 1 ? 128 : 255); }});
  cases.push_back({"signed8",
                   [] { return Picture(3, 1, 8, 1, 1, Bytes({0x80, 0x00, 0x7F})).Set(339, Short, {2}); }, 3, 1,
                   [](int x, int) { return Grey(x == 0 ? 0 : x == 1 ? 128 : 255); }});
  cases.push_back({"signed16_big_endian_predictor",
                   [] {
                     // -32768, then +32768 (0), then +32767.
                     return Picture(3, 1, 16, 1, 1, Samples({0x8000, 0x8000, 0x7FFF}, 2, true), true)
                         .Set(339, Short, {2})
                         .Set(317, Short, {2});
                   },
                   3, 1, [](int x, int) { return Grey(x == 0 ? 0 : x == 1 ? 128 : 255); }});
  cases.push_back({"float32_clamped",
                   [] {
                     const std::vector<std::uint64_t> values = {FloatBits(0.5f), FloatBits(-1.0f), FloatBits(2.0f),
                                                                FloatBits(std::numeric_limits<float>::quiet_NaN()),
                                                                FloatBits(0.25f)};
                     return Picture(5, 1, 32, 1, 1, Samples(values, 4, true), true).Set(339, Short, {3});
                   },
                   5, 1, [](int x, int) { return Grey(std::vector<int>{128, 0, 255, 0, 64}[std::size_t(x)]); }});
  cases.push_back({"float64",
                   [] {
                     std::uint64_t bits = 0;
                     const double value = 0.75;
                     std::memcpy(&bits, &value, 8);
                     return Picture(1, 1, 64, 1, 1, Samples({bits}, 8, false)).Set(339, Short, {3});
                   },
                   1, 1, [](int, int) { return Grey(191); }});
  cases.push_back({"rgb_float32_floating_point_predictor",
                   [] {
                     return Picture(2, 1, 32, 3, 2, FloatPredicted({0.0f, 0.5f, 1.0f, 1.0f, 0.25f, 0.0f}, 3))
                         .Set(339, Short, {3, 3, 3})
                         .Set(317, Short, {3});
                   },
                   2, 1, [](int x, int) { return x == 0 ? TRgb{0, 128, 255} : TRgb{255, 64, 0}; }});
  cases.push_back({"palette_with_alpha",
                   [] {
                     std::vector<std::uint32_t> map(768, 0);
                     map[1] = 0xFFFF;        // entry 1: red
                     map[256 + 2] = 0xFFFF;  // entry 2: green
                     return Picture(2, 1, 8, 2, 3, Bytes({1, 0, 2, 255})).Set(320, Short, map).Set(338, Short, {2});
                   },
                   2, 1, [](int x, int) { return x == 0 ? TRgb{255, 0, 0} : TRgb{0, 255, 0}; }});
  return cases;
}

class TiffNewVariants : public testing::TestWithParam<TVariantCase> {};

TEST_P(TiffNewVariants, EveryPixelHasItsColour) {
  const TVariantCase& variant = GetParam();
  TTIFFGraphic graphic;
  Load(graphic, variant.file().Build());
  ASSERT_EQ(graphic.Width(), variant.width);
  ASSERT_EQ(graphic.Height(), variant.height);
  for (int y = 0; y < variant.height; ++y)
    for (int x = 0; x < variant.width; ++x) EXPECT_EQ(PixelOf(graphic, x, y), variant.expected(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Table, TiffNewVariants, testing::ValuesIn(VariantCases()),
                         [](const testing::TestParamInfo<TVariantCase>& info) { return info.param.name; });

// --- JPEG -------------------------------------------------------------------

// A 32 x 16 picture of four flat 16 x 8 quarters, which JPEG keeps within a few
// steps, RGB.
TRgb JpegQuarter(int x, int y) {
  static const TRgb colours[4] = {{200, 40, 40}, {40, 180, 60}, {50, 60, 220}, {230, 230, 230}};
  return colours[(x / 16) + 2 * (y / 8)];
}

std::vector<std::uint8_t> JpegSamples(TJpegKind kind, int width, int height) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TRgb pixel = JpegQuarter(x, y);
      if (kind == TJpegKind::Grey) samples.push_back(std::uint8_t(pixel.green));
      else if (kind == TJpegKind::Cmyk) samples.insert(samples.end(), {std::uint8_t(255 - pixel.red), std::uint8_t(255 - pixel.green), std::uint8_t(255 - pixel.blue), 0});
      else samples.insert(samples.end(), {std::uint8_t(pixel.red), std::uint8_t(pixel.green), std::uint8_t(pixel.blue)});
    }
  return samples;
}

struct TJpegCase {
  const char* name;
  TJpegKind kind;
  bool separateTables;
  int hSampling, vSampling;
  int rowsPerStrip;  // 0: tiles of 16 x 16
};

TTiffFile JpegPicture(const TJpegCase& test) {
  const int samples = test.kind == TJpegKind::Grey ? 1 : test.kind == TJpegKind::Cmyk ? 4 : 3;
  const std::uint32_t photometric = test.kind == TJpegKind::Grey    ? 1
                                    : test.kind == TJpegKind::YCbCr ? 6
                                    : test.kind == TJpegKind::Cmyk  ? 5
                                                                    : 2;
  TTiffFile file = Picture(32, 16, 8, std::uint32_t(samples), photometric, {}).Set(259, Short, {7});
  file.strips.clear();
  if (test.kind == TJpegKind::YCbCr)
    file.Set(530, Short, {std::uint32_t(test.hSampling), std::uint32_t(test.vSampling)});
  std::vector<std::uint8_t> tables;
  const bool tiled = test.rowsPerStrip == 0;
  const int pieceWidth = tiled ? 16 : 32;
  const int pieceHeight = tiled ? 16 : test.rowsPerStrip;
  for (int top = 0; top < 16; top += pieceHeight)
    for (int left = 0; left < 32; left += pieceWidth) {
      // A tile is whole, rows past the picture included; a strip only its rows.
      const int rows = tiled ? pieceHeight : std::min(pieceHeight, 16 - top);
      std::vector<std::uint8_t> piece;
      const std::vector<std::uint8_t> all = JpegSamples(test.kind, 32, 16);
      for (int y = top; y < top + rows; ++y)
        for (int x = left; x < left + pieceWidth; ++x)
          for (int s = 0; s < samples; ++s)
            piece.push_back(all[std::size_t((std::min(y, 15) * 32 + x) * samples + s)]);
      const auto streams = EncodeJpeg(piece, pieceWidth, rows, test.kind, test.separateTables, test.hSampling,
                                      test.vSampling);
      tables = streams.tables;
      file.strips.push_back(streams.image);
    }
  if (!tables.empty()) {
    std::vector<std::uint32_t> values(tables.begin(), tables.end());
    file.Set(347, 7, values);
  }
  if (tiled) {
    std::vector<std::uint32_t> offsets, counts;
    std::uint32_t offset = 8;
    for (const auto& tile : file.strips) {
      offsets.push_back(offset);
      counts.push_back(std::uint32_t(tile.size()));
      offset += std::uint32_t(tile.size());
    }
    file.autoStrips = false;
    file.Remove(278).Set(322, Short, {16}).Set(323, Short, {16}).Set(324, Long, offsets).Set(325, Long, counts);
    // Only the top 16 rows of the tiles' 16 belong to the picture: all of them here.
  } else {
    file.Set(278, Long, {std::uint32_t(test.rowsPerStrip)});
  }
  return file;
}

class TiffJpeg : public testing::TestWithParam<TJpegCase> {};

TEST_P(TiffJpeg, EveryPixelIsNearItsColour) {
  const TJpegCase& test = GetParam();
  TTIFFGraphic graphic;
  Load(graphic, JpegPicture(test).Build());
  ASSERT_EQ(graphic.Width(), 32);
  ASSERT_EQ(graphic.Height(), 16);
  int worst = 0;
  // Pixels next to the edges of the quarters take some of their neighbours'
  // chroma when it is subsampled (libjpeg's smooth upsampling, as other readers).
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      if (x % 16 < 2 || x % 16 > 13 || y % 8 < 2 || y % 8 > 5) continue;
      TRgb expected = JpegQuarter(x, y);
      if (test.kind == TJpegKind::Grey) expected = Grey(expected.green);
      const TRgb got = PixelOf(graphic, x, y);
      worst = std::max({worst, std::abs(got.red - expected.red), std::abs(got.green - expected.green),
                        std::abs(got.blue - expected.blue)});
    }
  // Flat 8 x 8 blocks come back within a few steps; a wrong colour space,
  // subsampling or tile place is off by tens.
  EXPECT_LE(worst, 6) << test.name;
}

INSTANTIATE_TEST_SUITE_P(Table, TiffJpeg,
                         testing::Values(TJpegCase{"ycbcr_2x2_tables_apart", TJpegKind::YCbCr, true, 2, 2, 8},
                                         TJpegCase{"ycbcr_2x1_tables_apart", TJpegKind::YCbCr, true, 2, 1, 16},
                                         TJpegCase{"ycbcr_1x1_whole_streams", TJpegKind::YCbCr, false, 1, 1, 16},
                                         TJpegCase{"rgb", TJpegKind::Rgb, true, 1, 1, 8},
                                         TJpegCase{"grey_last_strip_short", TJpegKind::Grey, true, 1, 1, 10},
                                         TJpegCase{"cmyk", TJpegKind::Cmyk, true, 1, 1, 16},
                                         TJpegCase{"ycbcr_2x2_tiles", TJpegKind::YCbCr, true, 2, 2, 0}),
                         [](const testing::TestParamInfo<TJpegCase>& info) { return info.param.name; });

// The old form: the whole picture as one complete stream the file points to.
TEST(TiffJpeg, OldFormWithACompleteStream) {
  const auto streams = EncodeJpeg(JpegSamples(TJpegKind::YCbCr, 32, 16), 32, 16, TJpegKind::YCbCr, false, 2, 2);
  TTiffFile file = Picture(32, 16, 8, 3, 6, streams.image).Set(259, Short, {6});
  file.autoStrips = false;
  file.Set(513, Long, {8}).Set(514, Long, {std::uint32_t(streams.image.size())});
  TTIFFGraphic graphic;
  Load(graphic, file.Build());
  for (int y = 2; y < 16; y += 8)
    for (int x = 2; x < 32; x += 4) {
      if (x % 16 > 13) continue;
      const TRgb got = PixelOf(graphic, x, y);
      const TRgb expected = JpegQuarter(x, y);
      EXPECT_LE(std::abs(got.red - expected.red) + std::abs(got.green - expected.green) +
                    std::abs(got.blue - expected.blue),
                12)
          << x << "," << y << " " << got;
    }
}

// A stream whose frame is larger than its strip, or that libjpeg cannot read,
// fails the picture with the compression-error message.
TEST(TiffJpeg, FramesLargerThanTheStripAndBrokenStreamsFail) {
  const std::string message = ImageMessages::CompressionError(ImageMessages::TiffName);
  // Strips of 8 rows, but the first stream codes 16.
  TTiffFile tall = JpegPicture({"tall", TJpegKind::Grey, true, 1, 1, 8});
  tall.strips[0] = EncodeJpeg(JpegSamples(TJpegKind::Grey, 32, 16), 32, 16, TJpegKind::Grey, true).image;
  EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(tall.Build())), message);
  TTiffFile broken = JpegPicture({"broken", TJpegKind::Grey, true, 1, 1, 16});
  broken.strips[0].assign(40, 0x55);
  EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(broken.Build())), message);
  TTiffFile wrongComponents = JpegPicture({"components", TJpegKind::Grey, true, 1, 1, 16});
  wrongComponents.Set(262, Short, {2}).Set(277, Short, {3}).Set(258, Short, {8, 8, 8});
  EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(wrongComponents.Build())), message);
}

TEST(TiffDeflate, DamagedStreamsFailWithTheCompressionError) {
  std::vector<std::uint8_t> badBlock = Deflated(Rgb8Rows());
  badBlock[2] = 0xFF;  // block type 3 does not exist
  // Every byte inflates as before but the stream's checksum no longer matches.
  std::vector<std::uint8_t> badChecksum = Deflated(Rgb8Rows());
  badChecksum.back() ^= 0x01;
  for (const std::vector<std::uint8_t>& stream : {badBlock, badChecksum})
    EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(
                  Picture(3, 2, 8, 3, 2, stream).Set(259, Short, {8}).Build())),
              ImageMessages::CompressionError(ImageMessages::TiffName));
}

// --- big pictures, whose strips and tiles expand on several threads ---------

constexpr int BigWidth = 300;
constexpr int BigHeight = 1500;

TRgb BigPixel(int x, int y) { return TRgb{(x + 3 * y) & 255, (5 * y + x / 3) & 255, (x * y) & 255}; }

std::vector<std::uint8_t> BigRegion(int left, int top, int width, int height) {
  std::vector<std::uint8_t> rows;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      const TRgb pixel = x < BigWidth && y < BigHeight ? BigPixel(x, y) : TRgb{1, 2, 3};
      rows.insert(rows.end(), {std::uint8_t(pixel.red), std::uint8_t(pixel.green), std::uint8_t(pixel.blue)});
    }
  return rows;
}

void ExpectBigPicture(const TBitmap& bitmap) {
  ASSERT_EQ(bitmap.Width(), BigWidth);
  ASSERT_EQ(bitmap.Height(), BigHeight);
  for (int y = 0; y < BigHeight; ++y)
    for (int x = 0; x < BigWidth; ++x)
      if (PixelOf(bitmap, x, y) != BigPixel(x, y)) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << PixelOf(bitmap, x, y);
        return;
      }
}

TEST(TiffBigVariants, DeflateStripsOfARowWithPredictor) {
  TTiffFile file = Picture(BigWidth, BigHeight, 8, 3, 2, {}).Set(259, Short, {8}).Set(278, Long, {1}).Set(317, Short, {2});
  file.strips.clear();
  for (int y = 0; y < BigHeight; ++y)
    file.strips.push_back(Deflated(Differenced(BigRegion(0, y, BigWidth, 1), 3 * BigWidth, 3)));
  reader_testing::TRecordingWatcher watcher(BigPixel, 37);
  TTIFFGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  Load(graphic, file.Build());
  ExpectBigPicture(graphic);
  EXPECT_EQ(watcher.counts.back(), BigHeight);
  EXPECT_EQ(watcher.outOfOrder, 0);
  EXPECT_EQ(watcher.wrongRows, 0);
}

TEST(TiffBigVariants, DeflateTilesCroppedAtTheEdges) {
  // Tiles of 64 x 48: five across (the last cropped to 44 pixels), 32 down (the last to 12 rows).
  TTiffFile file = Picture(BigWidth, BigHeight, 8, 3, 2, {}).Set(259, Short, {8}).Remove(278);
  file.strips.clear();
  file.autoStrips = false;
  std::vector<std::uint32_t> offsets, counts;
  std::uint32_t offset = 8;
  for (int top = 0; top < BigHeight; top += 48)
    for (int left = 0; left < BigWidth; left += 64) {
      file.strips.push_back(Deflated(BigRegion(left, top, 64, 48)));
      offsets.push_back(offset);
      counts.push_back(std::uint32_t(file.strips.back().size()));
      offset += counts.back();
    }
  file.Set(322, Short, {64}).Set(323, Short, {48}).Set(324, Long, offsets).Set(325, Long, counts);
  TTIFFGraphic graphic;
  Load(graphic, file.Build());
  ExpectBigPicture(graphic);
}

// A bad Deflate strip in the middle of a threaded picture fails it.
TEST(TiffBigVariants, ABadDeflateStripFailsThePicture) {
  TTiffFile file = Picture(BigWidth, BigHeight, 8, 3, 2, {}).Set(259, Short, {8}).Set(278, Long, {1});
  file.strips.clear();
  for (int y = 0; y < BigHeight; ++y) file.strips.push_back(Deflated(BigRegion(0, y, BigWidth, 1)));
  file.strips[900] = Bytes({0x78, 0x01, 0xFF, 0xFF});
  EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(file.Build())),
            ImageMessages::CompressionError(ImageMessages::TiffName));
}

}  // namespace
