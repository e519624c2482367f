// Turning and mirroring bitmaps upright: each of the eight orientations on a
// non-square picture with six distinct pixels, in every pixel format, against
// the upright picture written out by hand; and a picture of 1 bit per pixel
// wider than a byte against the orientation built from simple steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/orientation.h"

namespace {

// A pixel's bits, whatever the format (the raw index or colour value).
std::uint32_t PixelValue(const TBitmap& bitmap, int x, int y) {
  const int bits = BitsPerPixel(bitmap.PixelFormat());
  const std::uint8_t* row = bitmap.ScanLine(y);
  if (bits < 8) {
    const int bit = x * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  }
  std::uint32_t value = 0;
  for (int index = 0; index < bits / 8; ++index) value |= std::uint32_t(row[x * bits / 8 + index]) << (8 * index);
  return value;
}

void SetPixelValue(TBitmap& bitmap, int x, int y, std::uint32_t value) {
  const int bits = BitsPerPixel(bitmap.PixelFormat());
  std::uint8_t* row = bitmap.ScanLine(y);
  if (bits < 8) {
    const int bit = x * bits;
    const int shift = 8 - bits - bit % 8;
    row[bit / 8] = std::uint8_t((row[bit / 8] & ~(((1u << bits) - 1) << shift)) | (value << shift));
    return;
  }
  for (int index = 0; index < bits / 8; ++index) row[x * bits / 8 + index] = std::uint8_t(value >> (8 * index));
}

using TGrid = std::vector<std::vector<std::uint32_t>>;

void Fill(TBitmap& bitmap, TPixelFormat format, const TGrid& grid) {
  bitmap.SetPixelFormat(format);
  bitmap.SetSize(int(grid[0].size()), int(grid.size()));
  for (int y = 0; y < int(grid.size()); ++y)
    for (int x = 0; x < int(grid[0].size()); ++x) SetPixelValue(bitmap, x, y, grid[std::size_t(y)][std::size_t(x)]);
}

TGrid GridOf(const TBitmap& bitmap) {
  TGrid grid(std::size_t(bitmap.Height()), std::vector<std::uint32_t>(std::size_t(bitmap.Width())));
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) grid[std::size_t(y)][std::size_t(x)] = PixelValue(bitmap, x, y);
  return grid;
}

// The stored picture, 3 wide and 2 high:
//   a b c
//   d e f
enum : std::uint32_t { a = 1, b = 2, c = 3, d = 4, e = 5, f = 6 };

struct TOrientationCase {
  std::uint32_t orientation;
  TGrid upright;
};

// Where each stored pixel belongs: row 0 and column 0 go where the value says.
const std::vector<TOrientationCase> OrientationCases = {
    {0, {{a, b, c}, {d, e, f}}},            // not a valid value: left alone
    {1, {{a, b, c}, {d, e, f}}},            // row 0 top, column 0 left
    {2, {{c, b, a}, {f, e, d}}},            // row 0 top, column 0 right
    {3, {{f, e, d}, {c, b, a}}},            // row 0 bottom, column 0 right
    {4, {{d, e, f}, {a, b, c}}},            // row 0 bottom, column 0 left
    {5, {{a, d}, {b, e}, {c, f}}},          // row 0 left, column 0 top
    {6, {{d, a}, {e, b}, {f, c}}},          // row 0 right, column 0 top
    {7, {{f, c}, {e, b}, {d, a}}},          // row 0 right, column 0 bottom
    {8, {{c, f}, {b, e}, {a, d}}},          // row 0 left, column 0 bottom
    {9, {{a, b, c}, {d, e, f}}},            // not a valid value: left alone
};

struct TFormatCase {
  const char* name;
  TPixelFormat format;
  std::uint32_t scale;  // spreads the values over the pixel's bytes
};

const std::vector<TFormatCase> FormatCases = {
    {"4bit", TPixelFormat::pf4bit, 1},           {"8bit", TPixelFormat::pf8bit, 37},
    {"15bit", TPixelFormat::pf15bit, 0x0421},    {"16bit", TPixelFormat::pf16bit, 0x0841},
    {"24bit", TPixelFormat::pf24bit, 0x1F0D03},  {"32bit", TPixelFormat::pf32bit, 0x21110905},
};

TGrid Scaled(TGrid grid, std::uint32_t scale) {
  for (auto& row : grid)
    for (std::uint32_t& value : row) value *= scale;
  return grid;
}

class Orientations : public testing::TestWithParam<TFormatCase> {};

TEST_P(Orientations, EveryValuePutsEachPixelWhereItBelongs) {
  const TFormatCase& format = GetParam();
  for (const TOrientationCase& test : OrientationCases) {
    TBitmap bitmap;
    Fill(bitmap, format.format, Scaled({{a, b, c}, {d, e, f}}, format.scale));
    const TPalette palette = bitmap.Palette();
    ApplyOrientation(bitmap, test.orientation);
    EXPECT_EQ(bitmap.PixelFormat(), format.format);
    EXPECT_EQ(bitmap.Palette().size(), palette.size());
    EXPECT_EQ(GridOf(bitmap), Scaled(test.upright, format.scale)) << "orientation " << test.orientation;
    EXPECT_EQ(bitmap.RowBytes(), TBitmap::RowBytesFor(bitmap.Width(), format.format));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, Orientations, testing::ValuesIn(FormatCases),
                         [](const testing::TestParamInfo<TFormatCase>& info) { return std::string(info.param.name); });

// The eight orientations as steps on a grid: mirror, flip and transpose.
TGrid Mirrored(TGrid grid) {
  for (auto& row : grid) std::reverse(row.begin(), row.end());
  return grid;
}
TGrid Flipped(TGrid grid) {
  std::reverse(grid.begin(), grid.end());
  return grid;
}
TGrid Transposed(const TGrid& grid) {
  TGrid out(grid[0].size(), std::vector<std::uint32_t>(grid.size()));
  for (std::size_t y = 0; y < grid.size(); ++y)
    for (std::size_t x = 0; x < grid[0].size(); ++x) out[x][y] = grid[y][x];
  return out;
}
TGrid BySteps(const TGrid& stored, std::uint32_t orientation) {
  switch (orientation) {
    case 2: return Mirrored(stored);
    case 3: return Flipped(Mirrored(stored));
    case 4: return Flipped(stored);
    case 5: return Transposed(stored);
    case 6: return Mirrored(Transposed(stored));
    case 7: return Flipped(Mirrored(Transposed(stored)));
    case 8: return Flipped(Transposed(stored));
    default: return stored;
  }
}

// Packed pixels across byte boundaries, rows not a multiple of a byte: no bit
// of a neighbour or of the padding leaks in.
TEST(Orientations, OneBitPixelsAcrossBytes) {
  TGrid stored(3, std::vector<std::uint32_t>(11));
  for (std::size_t y = 0; y < stored.size(); ++y)
    for (std::size_t x = 0; x < stored[0].size(); ++x) stored[y][x] = (x * 7 + y * 3) % 5 < 2 ? 1 : 0;
  for (std::uint32_t orientation = 1; orientation <= 8; ++orientation) {
    TBitmap bitmap;
    Fill(bitmap, TPixelFormat::pf1bit, stored);
    ApplyOrientation(bitmap, orientation);
    EXPECT_EQ(GridOf(bitmap), BySteps(stored, orientation)) << "orientation " << orientation;
  }
}

TEST(Orientations, MirrorHorizontallyReversesEveryRow) {
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit, Scaled({{a, b, c}, {d, e, f}}, 0x030201));
  MirrorHorizontally(bitmap);
  EXPECT_EQ(GridOf(bitmap), Scaled({{c, b, a}, {f, e, d}}, 0x030201));
}

TEST(Orientations, OnlyTwoToEightMovePixels) {
  for (std::uint32_t value : {0u, 1u, 9u, 65535u}) EXPECT_FALSE(OrientationMovesPixels(value)) << value;
  for (std::uint32_t value = 2; value <= 8; ++value) EXPECT_TRUE(OrientationMovesPixels(value)) << value;
}

}  // namespace
