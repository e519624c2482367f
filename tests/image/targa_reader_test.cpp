// The Targa reader on small files built in the tests: every image type and
// depth, colour maps, row order, run-length rows, and the files it refuses.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/targa_reader.h"
#include "image/reader_test_support.h"
#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using reader_testing::Load;
using reader_testing::Rgb;

const char* const InvalidFormat = "Cannot load image. Invalid or unexpected Targa image format.";

struct TTargaFile {
  std::uint8_t imageType = 2;
  std::uint16_t width = 2;
  std::uint16_t height = 2;
  std::uint8_t depth = 24;
  bool topDown = false;
  Bytes id;
  std::uint8_t mapType = 0;
  std::uint16_t mapLength = 0;
  std::uint8_t mapEntrySize = 0;
  Bytes colorMap;
  Bytes pixels;  // as stored, rows in file order
  bool rightToLeft = false;
};

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes Build(const TTargaFile& file) {
  Bytes out = {static_cast<std::uint8_t>(file.id.size()), file.mapType, file.imageType};
  Put16(out, 0);
  Put16(out, file.mapLength);
  out.push_back(file.mapEntrySize);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, file.width);
  Put16(out, file.height);
  out.push_back(file.depth);
  out.push_back(static_cast<std::uint8_t>((file.topDown ? 0x28 : 0x08) | (file.rightToLeft ? 0x10 : 0)));
  out.insert(out.end(), file.id.begin(), file.id.end());
  out.insert(out.end(), file.colorMap.begin(), file.colorMap.end());
  out.insert(out.end(), file.pixels.begin(), file.pixels.end());
  return out;
}

std::string LoadError(const Bytes& bytes) { return reader_testing::LoadError<TTargaGraphic>(bytes); }

// The used bytes of every bitmap row from the top, one string per row.
struct TVariantCase {
  const char* name;
  TTargaFile file;
  TPixelFormat format;
  std::vector<Bytes> rows;  // from the top
};

Bytes GreyRampMap(std::uint16_t entries) {
  Bytes map;
  for (int index = 0; index < entries; ++index) map.insert(map.end(), 3, static_cast<std::uint8_t>(255 - index));
  return map;
}

std::vector<TVariantCase> VariantCases() {
  const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  return {
      // The default order stores the bottom row first.
      {"24 bits bottom-up", {2, 2, 2, 24, false, {}, 0, 0, 0, {}, bgr}, TPixelFormat::pf24bit,
       {{7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}}},
      {"24 bits top-down", {2, 2, 2, 24, true, {}, 0, 0, 0, {}, bgr}, TPixelFormat::pf24bit,
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
      {"image ID read past", {2, 2, 2, 24, true, {'i', 'd', 0}, 0, 0, 0, {}, bgr}, TPixelFormat::pf24bit,
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
      // 15 and 16 bits: two bytes per pixel, rows of width × 2 bytes.
      {"15 bits", {2, 3, 2, 15, true, {}, 0, 0, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
       TPixelFormat::pf15bit, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
      {"16 bits", {2, 1, 2, 16, false, {}, 0, 0, 0, {}, {0xFF, 0xFF, 0x1F, 0x00}}, TPixelFormat::pf15bit,
       {{0x1F, 0x00}, {0xFF, 0xFF}}},
      {"32 bits keep alpha", {2, 1, 1, 32, false, {}, 0, 0, 0, {}, {1, 2, 3, 200}}, TPixelFormat::pf32bit,
       {{1, 2, 3, 200}}},
      {"8-bit grey without a map", {3, 3, 1, 8, false, {}, 0, 0, 0, {}, {0, 128, 255}}, TPixelFormat::pf8bit,
       {{0, 128, 255}}},
      // A map on a grey picture is read past; the ramp stays.
      {"8-bit grey with a map", {3, 2, 1, 8, false, {}, 1, 4, 24, GreyRampMap(4), {9, 250}}, TPixelFormat::pf8bit,
       {{9, 250}}},
      // Grey with alpha keeps the grey bytes.
      {"16-bit grey and alpha", {3, 2, 2, 16, true, {}, 0, 0, 0, {}, {10, 255, 20, 0, 30, 9, 40, 9}},
       TPixelFormat::pf8bit, {{10, 20}, {30, 40}}},
      {"run-length grey and alpha", {11, 3, 1, 16, false, {}, 0, 0, 0, {}, {0x81, 50, 128, 0x00, 60, 7}},
       TPixelFormat::pf8bit, {{50, 50, 60}}},
      {"colour-mapped, 24-bit entries", {1, 2, 1, 8, false, {}, 1, 2, 24, {1, 2, 3, 4, 5, 6}, {1, 0}},
       TPixelFormat::pf8bit, {{1, 0}}},
      // A packet of 0x83 and one pixel repeats it four times.
      {"run-length 24 bits", {10, 4, 1, 24, false, {}, 0, 0, 0, {}, {0x83, 7, 8, 9}}, TPixelFormat::pf24bit,
       {{7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9}}},
      // Row by row: a raw packet, then a run, bottom row first.
      {"run-length grey", {11, 3, 2, 8, false, {}, 0, 0, 0, {}, {0x02, 1, 2, 3, 0x82, 9}}, TPixelFormat::pf8bit,
       {{9, 9, 9}, {1, 2, 3}}},
      {"run-length colour-mapped", {9, 3, 1, 8, true, {}, 1, 2, 16, {0, 0, 0xFF, 0x7F}, {0x81, 1, 0x00, 0}},
       TPixelFormat::pf8bit, {{1, 1, 0}}},
      {"run-length 16 bits", {10, 2, 1, 16, false, {}, 0, 0, 0, {}, {0x81, 0x34, 0x12}}, TPixelFormat::pf15bit,
       {{0x34, 0x12, 0x34, 0x12}}},
      {"run-length 32 bits", {10, 2, 1, 32, false, {}, 0, 0, 0, {}, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}},
       TPixelFormat::pf32bit, {{1, 2, 3, 4, 5, 6, 7, 8}}},
  };
}

TEST(TargaReader, EveryVariantGivesItsPixels) {
  for (const TVariantCase& test : VariantCases()) {
    SCOPED_TRACE(test.name);
    TTargaGraphic graphic;
    Load(graphic, Build(test.file));
    EXPECT_EQ(graphic.PixelFormat(), test.format);
    EXPECT_EQ(graphic.Width(), test.file.width);
    EXPECT_EQ(graphic.Height(), test.file.height);
    EXPECT_EQ(reader_testing::UsedRows(graphic), test.rows);
  }
}

// Each of the four directions (rows bottom-up or top-down, pixels left to right
// or right to left) of a 3 x 2 picture, uncompressed and run-length encoded,
// and of every pixel size: the picture comes out as it is meant to be seen.
TEST(TargaReader, EveryDirectionGivesTheUprightPicture) {
  struct TDirectionCase {
    const char* name;
    std::uint8_t imageType, depth;
    TPixelFormat format;
    Bytes stored;                 // rows in file order, each as stored
    std::vector<Bytes> upright;   // rows from the top, as the bitmap must hold them
    bool topDown, rightToLeft;
  };
  // Pixels p1..p6 of 3 bytes each; the upright picture is
  //   p1 p2 p3
  //   p4 p5 p6
  const Bytes p1 = {1, 2, 3}, p2 = {4, 5, 6}, p3 = {7, 8, 9}, p4 = {10, 11, 12}, p5 = {13, 14, 15},
              p6 = {16, 17, 18};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const std::vector<Bytes> upright = {cat({p1, p2, p3}), cat({p4, p5, p6})};
  std::vector<TDirectionCase> cases = {
      {"bottom-up, left to right", 2, 24, TPixelFormat::pf24bit, cat({p4, p5, p6, p1, p2, p3}), upright, false, false},
      {"top-down, left to right", 2, 24, TPixelFormat::pf24bit, cat({p1, p2, p3, p4, p5, p6}), upright, true, false},
      {"bottom-up, right to left", 2, 24, TPixelFormat::pf24bit, cat({p6, p5, p4, p3, p2, p1}), upright, false, true},
      {"top-down, right to left", 2, 24, TPixelFormat::pf24bit, cat({p3, p2, p1, p6, p5, p4}), upright, true, true},
      // Run-length: a raw packet of three pixels a row, then packets that run on
      // into the next row (a run of two ending one row, a raw packet of four).
      {"run-length, right to left", 10, 24, TPixelFormat::pf24bit,
       cat({{0x02}, p3, p2, p1, {0x02}, p6, p5, p4}), upright, true, true},
      {"run-length across rows, right to left", 10, 24, TPixelFormat::pf24bit,
       cat({{0x81}, p6, {0x03}, p4, p3, p2, p1}),
       {cat({p1, p2, p3}), cat({p4, p6, p6})}, false, true},
      // 8-bit grey, 16-bit grey and alpha, 15-bit and 32-bit pixels.
      {"8-bit grey, right to left", 3, 8, TPixelFormat::pf8bit, {3, 2, 1, 6, 5, 4}, {{1, 2, 3}, {4, 5, 6}}, true,
       true},
      {"16-bit grey and alpha, right to left", 3, 16, TPixelFormat::pf8bit,
       {3, 255, 2, 255, 1, 255, 6, 0, 5, 0, 4, 0}, {{4, 5, 6}, {1, 2, 3}}, false, true},
      {"15 bits, right to left", 2, 15, TPixelFormat::pf15bit, {5, 6, 3, 4, 1, 2, 11, 12, 9, 10, 7, 8},
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, true, true},
      {"run-length 32 bits, right to left", 10, 32, TPixelFormat::pf32bit,
       {0x02, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4, 0x82, 13, 14, 15, 16},
       {{13, 14, 15, 16, 13, 14, 15, 16, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, false, true},
  };
  for (const TDirectionCase& test : cases) {
    SCOPED_TRACE(test.name);
    TTargaFile file;
    file.imageType = test.imageType;
    file.width = 3;
    file.height = 2;
    file.depth = test.depth;
    file.topDown = test.topDown;
    file.rightToLeft = test.rightToLeft;
    file.pixels = test.stored;
    TTargaGraphic graphic;
    Load(graphic, Build(file));
    EXPECT_EQ(graphic.PixelFormat(), test.format);
    EXPECT_EQ(reader_testing::UsedRows(graphic), test.upright);
  }
}

TEST(TargaReader, PalettesComeFromTheMapOrTheGreyRamp) {
  // Entry sizes 16, 24 and 32: 0x7FFF becomes (248, 248, 248); 24 and 32-bit
  // entries are blue, green, red (and a dropped fourth byte).
  struct TMapCase {
    std::uint8_t entrySize;
    Bytes map;
    TPaletteEntry first, second;
  };
  const TMapCase cases[] = {
      {16, {0xFF, 0x7F, 0x1F, 0x7C}, {248, 248, 248}, {248, 0, 248}},
      {15, {0x00, 0x7C, 0xE0, 0x03}, {248, 0, 0}, {0, 248, 0}},
      {24, {1, 2, 3, 4, 5, 6}, {3, 2, 1}, {6, 5, 4}},
      {32, {1, 2, 3, 99, 4, 5, 6, 99}, {3, 2, 1}, {6, 5, 4}},
  };
  for (const TMapCase& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.entrySize));
    TTargaGraphic graphic;
    Load(graphic, Build({1, 2, 1, 8, false, {}, 1, 2, test.entrySize, test.map, {0, 1}}));
    ASSERT_EQ(graphic.Palette().size(), 2u);
    EXPECT_EQ(Rgb(graphic.Palette()[0]), Rgb(test.first));
    EXPECT_EQ(Rgb(graphic.Palette()[1]), Rgb(test.second));
  }
  // Grey pictures get the 256-entry ramp, with or without a map of their own.
  for (std::uint8_t mapType : {0, 1}) {
    TTargaGraphic grey;
    Load(grey, Build({3, 1, 1, 8, false, {}, mapType, std::uint16_t(mapType ? 4 : 0), std::uint8_t(mapType ? 24 : 0),
                      mapType ? GreyRampMap(4) : Bytes{}, {7}}));
    ASSERT_EQ(grey.Palette().size(), 256u);
    for (int index : {0, 7, 200, 255}) EXPECT_EQ(Rgb(grey.Palette()[index]), (std::vector<int>{index, index, index}));
  }
}

TEST(TargaReader, MapsLongerThanThePaletteAreReadPast) {
  Bytes map;
  for (int index = 0; index < 300; ++index) map.insert(map.end(), {std::uint8_t(index), 0, 0});
  TTargaGraphic graphic;
  Load(graphic, Build({1, 2, 1, 8, false, {}, 1, 300, 24, map, {255, 3}}));
  ASSERT_EQ(graphic.Palette().size(), 256u);
  EXPECT_EQ(graphic.Palette()[255].blue, 255);
  // The pixels follow all 300 entries.
  EXPECT_EQ(reader_testing::UsedRows(graphic), (std::vector<Bytes>{{255, 3}}));
}

TEST(TargaReader, RunLengthDataThatEndsEarlyLeavesBlackRows) {
  // Three rows of four 24-bit pixels: the bottom row whole, the middle one cut
  // after three pixels of its raw packet, the top one missing.
  const Bytes file = Build(
      {10, 4, 3, 24, false, {}, 0, 0, 0, {}, {0x83, 50, 60, 70, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  const std::vector<Bytes> expected = {Bytes(12, 0),
                                       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},
                                       {50, 60, 70, 50, 60, 70, 50, 60, 70, 50, 60, 70}};
  for (int run = 0; run < 2; ++run) {
    TTargaGraphic graphic;
    Load(graphic, file);
    EXPECT_EQ(reader_testing::UsedRows(graphic), expected);
  }
}

// Packets that run past the end of a row go on in the next row, whatever the
// depth, image type and row order; pixels past the picture's end are dropped and
// data that end early leave the rest black.
std::vector<TVariantCase> RowCrossingCases() {
  return {
      {"grey run into the next row, bottom-up", {11, 3, 2, 8, false, {}, 0, 0, 0, {}, {0x84, 7, 0x00, 8}},
       TPixelFormat::pf8bit, {{7, 7, 8}, {7, 7, 7}}},
      {"24-bit raw into the next row, top-down",
       {10, 2, 2, 24, true, {}, 0, 0, 0, {}, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x80, 10, 11, 12}},
       TPixelFormat::pf24bit, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
      {"16-bit run over three rows, bottom-up",
       {10, 2, 4, 16, false, {}, 0, 0, 0, {}, {0x86, 0x34, 0x12, 0x00, 0xCD, 0xAB}}, TPixelFormat::pf15bit,
       {{0x34, 0x12, 0xCD, 0xAB}, {0x34, 0x12, 0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}, {0x34, 0x12, 0x34, 0x12}}},
      {"colour-mapped raw over every row, top-down",
       {9, 1, 3, 8, true, {}, 1, 2, 24, {1, 2, 3, 4, 5, 6}, {0x02, 1, 0, 1}}, TPixelFormat::pf8bit, {{1}, {0}, {1}}},
      {"15-bit raw then run across rows, bottom-up",
       {10, 3, 2, 15, false, {}, 0, 0, 0, {}, {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 0x81, 9, 10}}, TPixelFormat::pf15bit,
       {{7, 8, 9, 10, 9, 10}, {1, 2, 3, 4, 5, 6}}},
      {"grey and alpha run into the next row, top-down",
       {11, 2, 2, 16, true, {}, 0, 0, 0, {}, {0x82, 50, 9, 0x00, 60, 9}}, TPixelFormat::pf8bit, {{50, 50}, {50, 60}}},
      {"32-bit last packet ending at the picture's end",
       {10, 3, 3, 32, true, {}, 0, 0, 0, {}, {0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0x86, 9, 10, 11, 12}},
       TPixelFormat::pf32bit,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
        {9, 10, 11, 12, 9, 10, 11, 12, 9, 10, 11, 12},
        {9, 10, 11, 12, 9, 10, 11, 12, 9, 10, 11, 12}}},
      // The run of five fills both rows of two; the packet after it is never read.
      {"run past the picture's end", {11, 2, 2, 8, true, {}, 0, 0, 0, {}, {0x84, 7, 0x01, 8, 9}},
       TPixelFormat::pf8bit, {{7, 7}, {7, 7}}},
      {"raw past the picture's end", {10, 2, 1, 24, true, {}, 0, 0, 0, {}, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
       TPixelFormat::pf24bit, {{1, 2, 3, 4, 5, 6}}},
      {"data ending inside a raw packet that crosses rows",
       {11, 3, 3, 8, true, {}, 0, 0, 0, {}, {0x84, 5, 0x05, 1, 2, 3}}, TPixelFormat::pf8bit,
       {{5, 5, 5}, {5, 5, 1}, {2, 3, 0}}},
      {"data ending inside the pixel of a run",
       {10, 2, 2, 24, true, {}, 0, 0, 0, {}, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x81, 10, 11}},
       TPixelFormat::pf24bit, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 0, 0, 0}}},
  };
}

TEST(TargaReader, PacketsCarryOnIntoTheNextRow) {
  for (const TVariantCase& test : RowCrossingCases()) {
    SCOPED_TRACE(test.name);
    TTargaGraphic graphic;
    Load(graphic, Build(test.file));
    EXPECT_EQ(graphic.PixelFormat(), test.format);
    EXPECT_EQ(reader_testing::UsedRows(graphic), test.rows);
  }
}

// The picture is refused before allocating only when the data could not fill
// it even as runs of 128 pixels running on from row to row: the smallest such
// data loads with every pixel in place, one byte less is refused.
TEST(TargaReader, TheSizeBoundCountsRunsAcrossRows) {
  struct TBoundCase {
    std::uint8_t imageType, depth;
    std::uint16_t width, height;
  };
  const TBoundCase cases[] = {{11, 8, 64, 64}, {11, 8, 1, 300}, {10, 24, 3, 100}, {10, 32, 200, 2}, {10, 16, 7, 37}};
  for (const TBoundCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.depth) + " bits, " + std::to_string(test.width) + "x" +
                 std::to_string(test.height));
    const std::size_t pixelBytes = test.depth == 8 ? 1 : test.depth == 24 ? 3 : test.depth == 32 ? 4 : 2;
    const std::size_t pixels = std::size_t{test.width} * test.height;
    // Run k repeats the value k + 1 in every byte of its pixel.
    Bytes runs;
    for (std::size_t run = 0; run * 128 < pixels; ++run) {
      runs.push_back(0xFF);
      runs.insert(runs.end(), pixelBytes, static_cast<std::uint8_t>(run + 1));
    }
    TTargaFile file{test.imageType, test.width, test.height, test.depth, true, {}, 0, 0, 0, {}, runs};
    TTargaGraphic graphic;
    Load(graphic, Build(file));
    for (int y = 0; y < test.height; ++y) {
      const std::uint8_t* row = graphic.ScanLine(y);
      for (std::size_t x = 0; x < test.width; ++x) {
        const std::size_t index = std::size_t(y) * test.width + x;
        // Grey with alpha keeps one byte per pixel.
        const std::size_t stored = test.imageType == 11 ? 1 : pixelBytes;
        ASSERT_EQ(row[x * stored], index / 128 + 1) << x << "," << y;
      }
    }
    file.pixels.pop_back();
    EXPECT_EQ(LoadError(Build(file)), InvalidFormat);
  }
}

TEST(TargaReader, UnhandledOrOversizedFilesAreRefused) {
  struct TRefusal {
    const char* name;
    Bytes file;
    std::string message;
  };
  TTargaFile huge{2, 65535, 65535, 32, false, {}, 0, 0, 0, {}, Bytes(82, 0)};
  TTargaFile hugeRunLength{10, 65535, 65535, 32, false, {}, 0, 0, 0, {}, Bytes(82, 0)};
  const TRefusal refusals[] = {
      {"image type 0", Build({0, 2, 2, 24, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"image type 32", Build({32, 2, 2, 24, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"depth 12", Build({2, 2, 2, 12, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"true colour of 8 bits", Build({2, 2, 2, 8, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"grey of 24 bits", Build({3, 2, 2, 24, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"colour-mapped without a map", Build({1, 2, 2, 8, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      {"colour-mapped of 16 bits", Build({1, 2, 1, 16, false, {}, 1, 1, 24, {1, 2, 3}, Bytes(4, 0)}),
       InvalidFormat},
      {"map entries of 8 bits", Build({1, 2, 1, 8, false, {}, 1, 2, 8, {1, 2}, Bytes(2, 0)}), InvalidFormat},
      {"width 0", Build({2, 0, 2, 24, false, {}, 0, 0, 0, {}, Bytes(12, 0)}), InvalidFormat},
      // 65535 × 65535 × 4 bytes declared in a 100-byte file: refused before allocating.
      {"uncompressed far larger than the file", Build(huge), InvalidFormat},
      {"run-length far larger than the file", Build(hugeRunLength), InvalidFormat},
      {"short uncompressed row", Build({2, 2, 2, 24, false, {}, 0, 0, 0, {}, Bytes(11, 0)}), InvalidFormat},
      {"header cut", Bytes(17, 0), "Stream read error"},
      {"ID cut", Bytes{9, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2}, "Stream read error"},
      {"colour map cut", Build({1, 1, 1, 8, false, {}, 1, 4, 24, {1, 2, 3}, {}}), "Stream read error"},
  };
  for (const TRefusal& refusal : refusals) EXPECT_EQ(LoadError(refusal.file), refusal.message) << refusal.name;
}

TEST(TargaReader, EveryCutOfAFileFailsCleanlyOrLoads) {
  const Bytes files[] = {
      Build({10, 5, 3, 24, false, {'x'}, 0, 0, 0, {}, {0x84, 1, 2, 3, 0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x84, 9, 9, 9}}),
      Build({1, 3, 2, 8, true, {}, 1, 3, 16, {1, 2, 3, 4, 5, 6}, {0, 1, 2, 2, 1, 0}}),
  };
  for (const Bytes& file : files) {
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      TTargaGraphic graphic;
      try {
        Load(graphic, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        // Only run-length data may end early; the header, ID and map must be whole.
        EXPECT_GE(cut, 19u) << cut;
      } catch (const EInvalidGraphic&) {
      } catch (const EReadError&) {
      }
    }
  }
}

// A rows watcher hears of rows from the top whose pixels are already final, in
// growing counts up to the height: a bottom-up uncompressed file is read from
// its last row back (in blocks), a bottom-up run-length one reports at its end.
std::uint8_t Shade(int x, int y, int channel) { return static_cast<std::uint8_t>(x * (3 + channel) + y * (5 - channel) + x * y / 64); }

// The picture's rows in file order as stored pixels (blue, green, red) or, run-length,
// as packets: a run of two equal pixels where the shade repeats, else literals.
Bytes ShadedPixels(int width, int height, bool topDown, bool runLength) {
  Bytes out;
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    const int y = topDown ? fileRow : height - 1 - fileRow;
    for (int x = 0; x < width; x += 2) {
      const int count = std::min(2, width - x);
      if (runLength) out.push_back(static_cast<std::uint8_t>(count - 1));
      for (int pixel = x; pixel < x + count; ++pixel)
        for (int channel = 0; channel < 3; ++channel) out.push_back(Shade(pixel, y, channel));
    }
  }
  return out;
}

TEST(TargaRowsWatcher, HearsOfFinalRowsFromTheTop) {
  struct TWatchCase {
    const char* name;
    bool topDown, runLength;
    std::size_t fewestReports;
  };
  // Rows of 2103 bytes: a bottom-up file is read in blocks of 498 rows.
  const int width = 701, height = 1000;
  for (const TWatchCase& test : {TWatchCase{"bottom-up", false, false, 3}, TWatchCase{"top-down", true, false, height / 16},
                                 TWatchCase{"run-length top-down", true, true, height / 16},
                                 TWatchCase{"run-length bottom-up", false, true, 3}}) {
    SCOPED_TRACE(test.name);
    TTargaFile file;
    file.imageType = test.runLength ? 10 : 2;
    file.width = width;
    file.height = height;
    file.topDown = test.topDown;
    file.pixels = ShadedPixels(width, height, test.topDown, test.runLength);
    reader_testing::TRecordingWatcher watcher(
        [](int x, int y) { return reader_testing::TRgb{Shade(x, y, 2), Shade(x, y, 1), Shade(x, y, 0)}; });
    TTargaGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, Build(file));
    ASSERT_FALSE(watcher.counts.empty());
    EXPECT_EQ(watcher.counts.back(), height);
    EXPECT_GE(watcher.counts.size(), test.fewestReports);
    EXPECT_EQ(watcher.outOfOrder, 0);
    EXPECT_EQ(watcher.wrongRows, 0);
    EXPECT_EQ(watcher.abandoned, 0);
  }
}

// Run-length data that end early leave black rows, final too; a file too short
// for its pixels fails, and the watcher hears of it once.
TEST(TargaRowsWatcher, HearsOfEarlyEndsAndFailures) {
  TTargaFile file;
  file.imageType = 10;
  file.width = 40;
  file.height = 50;
  file.topDown = true;
  file.pixels = ShadedPixels(40, 50, true, true);
  // 20 rows of packets, then the data end: the other rows stay black.
  file.pixels.resize(20 * 20 * 7);
  reader_testing::TRecordingWatcher watcher([](int x, int y) {
    if (y >= 20) return reader_testing::Grey(0);
    return reader_testing::TRgb{Shade(x, y, 2), Shade(x, y, 1), Shade(x, y, 0)};
  });
  TTargaGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  Load(graphic, Build(file));
  ASSERT_FALSE(watcher.counts.empty());
  EXPECT_EQ(watcher.counts.back(), 50);
  EXPECT_EQ(watcher.wrongRows, 0);
  EXPECT_EQ(watcher.abandoned, 0);

  file.imageType = 2;
  file.pixels = ShadedPixels(40, 50, true, false);
  file.pixels.pop_back();
  reader_testing::TRecordingWatcher failing([](int, int) { return reader_testing::Grey(0); });
  TTargaGraphic refused;
  refused.SetRowsWatcher(&failing);
  EXPECT_THROW(Load(refused, Build(file)), EInvalidGraphic);
  EXPECT_EQ(failing.abandoned, 1);
  EXPECT_TRUE(failing.counts.empty());
}

// Remembers each row as it was when reported final.
class TSnapshotWatcher : public TRowsWatcher {
 public:
  void RowsReady(const TBitmap& picture, int rows) override {
    const std::vector<Bytes> now = reader_testing::UsedRows(picture);
    for (int y = int(snapshots.size()); y < rows; ++y) snapshots.push_back(now[std::size_t(y)]);
  }
  void RowsAbandoned() override { ++abandoned; }

  std::vector<Bytes> snapshots;
  int abandoned = 0;
};

// Packets of 37 equal pixels and of 29 different ones in turn, running on from
// row to row over the whole picture, 24-bit.
Bytes CrossingPackets(int width, int height) {
  Bytes out;
  for (long pixel = 0, packet = 0; pixel < long(width) * height; ++packet) {
    const bool run = packet % 2 == 0;
    const int count = run ? 37 : 29;
    out.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | (count - 1)));
    for (int index = 0; index < (run ? 1 : count); ++index)
      for (int channel = 0; channel < 3; ++channel)
        out.push_back(static_cast<std::uint8_t>((pixel + index) * (channel + 3) + packet));
    pixel += count;
  }
  return out;
}

// With a watcher, a bottom-up run-length picture is walked once to find its rows
// and then expanded from the top; it must give what expanding in file order
// gives: the same pixels and warnings, and every row reported final already
// holding its last pixels, whether the data are whole or end early anywhere.
TEST(TargaRowsWatcher, BottomUpRunLengthGivesWhatFileOrderGives) {
  std::vector<std::pair<std::string, TTargaFile>> files;
  for (const TVariantCase& test : RowCrossingCases())
    if (!test.file.topDown) files.emplace_back(test.name, test.file);
  files.emplace_back("three rows, the middle one cut",
                     TTargaFile{10, 4, 3, 24, false, {}, 0, 0, 0, {}, {0x83, 50, 60, 70, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9}});
  // Rows of 900 bytes: expanded from the top in blocks of 1165 rows.
  TTargaFile tall{10, 300, 2500, 24, false, {}, 0, 0, 0, {}, CrossingPackets(300, 2500)};
  tall.rightToLeft = true;
  const std::size_t whole = tall.pixels.size();
  for (std::size_t kept : {whole, whole * 2 / 5, whole - 1, whole / 2 + 1, std::size_t{90}, std::size_t{0}}) {
    TTargaFile cut = tall;
    cut.pixels.resize(kept);
    files.emplace_back("tall picture, " + std::to_string(kept) + " bytes of data", cut);
  }
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const Bytes bytes = Build(file);
    TTargaGraphic inFileOrder;
    TTargaGraphic fromTheTop;
    TSnapshotWatcher watcher;
    fromTheTop.SetRowsWatcher(&watcher);
    const std::string error = LoadError(bytes);
    if (!error.empty()) {
      EXPECT_THROW(Load(fromTheTop, bytes), EInvalidGraphic) << error;
      continue;
    }
    Load(inFileOrder, bytes);
    Load(fromTheTop, bytes);
    const std::vector<Bytes> rows = reader_testing::UsedRows(inFileOrder);
    EXPECT_EQ(reader_testing::UsedRows(fromTheTop), rows);
    EXPECT_EQ(fromTheTop.Warnings(), inFileOrder.Warnings());
    EXPECT_EQ(watcher.snapshots, rows);
    EXPECT_EQ(watcher.abandoned, 0);
  }
}

TEST(TargaReader, AFailedLoadKeepsThePreviousPicture) {
  TTargaGraphic graphic;
  Load(graphic, Build({2, 2, 2, 24, true, {}, 0, 0, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));
  EXPECT_THROW(Load(graphic, Build({2, 2, 2, 24, true, {}, 0, 0, 0, {}, Bytes(5, 0)})), EInvalidGraphic);
  EXPECT_EQ(graphic.Width(), 2);
  EXPECT_EQ(reader_testing::UsedRows(graphic)[1], (Bytes{7, 8, 9, 10, 11, 12}));
}

}  // namespace
