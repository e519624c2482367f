/*
 * Checks the bitmap class through its raw scan lines: conversion between pixel formats, resizing,
 * palettes, copying and moving, and refusal of oversized pictures. The table-driven part fills a
 * bitmap with known bytes, switches its format and reads the colours back as red, green, blue
 * triples, so packing, byte order and palette lookup are tested together. The larger conversions
 * look for rows overwritten before they were read. Tests that lower the memory limit or the pixel
 * ceiling change process-wide state and must put the old value back, or later tests in the same
 * process would inherit it.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "platform/exception.h"
#include "graphics/system_palette.h"

namespace {

// The defaulted comparison lets whole rows be compared as vectors in one expectation.
struct TRgb {
  std::uint8_t red, green, blue;
  bool operator==(const TRgb&) const = default;
};

// The channels are widened to int because a stream would print a std::uint8_t as a character,
// making failure messages unreadable.
std::ostream& operator<<(std::ostream& out, const TRgb& colour) {
  return out << "(" << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue) << ")";
}

// Valid only while the bitmap is in pf24bit. Bytes lie in memory as blue, green, red, so the
// offsets run backwards: the bytes 1, 2, 3 come back as {3, 2, 1}.
std::vector<TRgb> Row24(const TBitmap& bitmap, int y) {
  std::vector<TRgb> colours;
  const std::uint8_t* row = bitmap.ScanLine(y);
  for (int x = 0; x < bitmap.Width(); ++x) colours.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  return colours;
}

// Restores the process-wide limit whatever a test does to it.
class MemoryLimitGuard {
 public:
  MemoryLimitGuard() : saved_(BitmapMemoryLimit()) {}
  // Being a destructor, this also runs when a failed ASSERT returns early or an exception leaves
  // the test.
  ~MemoryLimitGuard() { SetBitmapMemoryLimit(saved_); }

 private:
  std::size_t saved_;
};

// A row of raw bytes in a format, the palette, and the colours it must show.
struct ConversionCase {
  // Becomes the test's name suffix, so it must be unique and hold only characters googletest
  // accepts there.
  std::string name;
  TPixelFormat format;
  // Left empty for the formats that store colours directly.
  TPalette palette;
  // Pixel bytes without the row's padding, so it may be shorter than RowBytes but must not be
  // longer.
  std::vector<std::uint8_t> row;
  // One entry per pixel; its length also sets the width of the test bitmap.
  std::vector<TRgb> expected;
};

// The casts wrap modulo 256, for example red at index 20 is 261, stored as 5. Since 13 is odd, the
// red values of up to 256 entries are all different, so a wrong index cannot show the right colour
// by chance.
TPalette SmallPalette(int count) {
  TPalette palette;
  for (int index = 0; index < count; ++index)
    palette.push_back({static_cast<std::uint8_t>(index * 13 + 1), static_cast<std::uint8_t>(255 - index * 7),
                       static_cast<std::uint8_t>(index * 3)});
  return palette;
}

TRgb Entry(const TPalette& palette, int index) {
  return {palette[index].red, palette[index].green, palette[index].blue};
}

// Packed pixels are read from the high bits down: 0x1F, 0x30 at four bits gives the indexes 1, 15,
// 3, and the last nibble is unused. The 15- and 16-bit words are little-endian, and a channel is
// widened by repeating its top bits: five-bit 16 becomes 16 * 8 + 16 / 4 = 132, six-bit 32 becomes
// 32 * 4 + 32 / 16 = 130. In 0xFFFF at 15 bits the top bit is ignored, as is the fourth byte of a
// 32-bit pixel.
std::vector<ConversionCase> ConversionCases() {
  TPalette two = SmallPalette(2), sixteen = SmallPalette(16), full = SmallPalette(256);
  TPalette shortPalette = SmallPalette(3);
  return {
      {"OneBit", TPixelFormat::pf1bit, two, {0b10110000}, {Entry(two, 1), Entry(two, 0), Entry(two, 1), Entry(two, 1), Entry(two, 0)}},
      // Whole bytes of one-bit pixels take another road than the last few bits.
      {"OneBitWholeBytes", TPixelFormat::pf1bit, two, {0b10110010, 0b01000000},
       {Entry(two, 1), Entry(two, 0), Entry(two, 1), Entry(two, 1), Entry(two, 0), Entry(two, 0), Entry(two, 1),
        Entry(two, 0), Entry(two, 0), Entry(two, 1), Entry(two, 0)}},
      // A one-entry palette: index 1 shows black in whole bytes and in the rest.
      {"OneBitShortPalette", TPixelFormat::pf1bit, SmallPalette(1), {0b10000000, 0b10000000},
       {{0, 0, 0}, Entry(SmallPalette(1), 0), Entry(SmallPalette(1), 0), Entry(SmallPalette(1), 0),
        Entry(SmallPalette(1), 0), Entry(SmallPalette(1), 0), Entry(SmallPalette(1), 0), Entry(SmallPalette(1), 0),
        {0, 0, 0}, Entry(SmallPalette(1), 0)}},
      {"FourBit", TPixelFormat::pf4bit, sixteen, {0x1F, 0x30}, {Entry(sixteen, 1), Entry(sixteen, 15), Entry(sixteen, 3)}},
      {"EightBit", TPixelFormat::pf8bit, full, {0, 200, 255}, {Entry(full, 0), Entry(full, 200), Entry(full, 255)}},
      // Indexes without a palette entry show black.
      {"EightBitShortPalette", TPixelFormat::pf8bit, shortPalette, {2, 3, 250}, {Entry(shortPalette, 2), {0, 0, 0}, {0, 0, 0}}},
      {"FifteenBit", TPixelFormat::pf15bit, {}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42, 0xFF, 0xFF},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 132, 132}, {255, 255, 255}}},
      {"SixteenBit", TPixelFormat::pf16bit, {}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0x10, 0x84, 0x01, 0x08},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 130, 132}, {8, 0, 8}}},
      {"TwentyFourBit", TPixelFormat::pf24bit, {}, {1, 2, 3, 250, 251, 252}, {{3, 2, 1}, {252, 251, 250}}},
      {"ThirtyTwoBit", TPixelFormat::pf32bit, {}, {1, 2, 3, 99, 250, 251, 252, 0}, {{3, 2, 1}, {252, 251, 250}}},
  };
}

class ConversionTo24 : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTo24, KeepsEveryColourInEveryRow) {
  const ConversionCase& item = GetParam();
  const int width = static_cast<int>(item.expected.size());
  TBitmap bitmap;
  bitmap.SetPixelFormat(item.format);
  bitmap.SetPalette(item.palette);
  bitmap.SetSize(width, 3);
  // Three rows: the case's row, a zero row, the case's row again, so row order
  // mistakes of an in-place conversion show.
  std::memcpy(bitmap.ScanLine(0), item.row.data(), item.row.size());
  std::memcpy(bitmap.ScanLine(2), item.row.data(), item.row.size());
  // The middle row is never written and relies on new pixels being zero. In a palette format zero
  // means index 0, which shows the first entry and not black; in the direct formats it is black.
  TRgb zeroColour = item.format == TPixelFormat::pf15bit || item.format == TPixelFormat::pf16bit ||
                            item.format == TPixelFormat::pf24bit || item.format == TPixelFormat::pf32bit
                        ? TRgb{0, 0, 0}
                        : Entry(item.palette, 0);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  // Rows are padded to a multiple of four bytes: five pixels take 15 bytes, and (15 + 3) / 4 * 4
  // gives 16.
  EXPECT_EQ(bitmap.RowBytes(), static_cast<std::size_t>((width * 3 + 3) / 4 * 4));
  EXPECT_EQ(Row24(bitmap, 0), item.expected);
  EXPECT_EQ(Row24(bitmap, 1), std::vector<TRgb>(width, zeroColour));
  EXPECT_EQ(Row24(bitmap, 2), item.expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionTo24, testing::ValuesIn(ConversionCases()),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

// Many rows of distinct colours catch rows converted in the wrong order, which
// in an in-place conversion would read rows already overwritten.
void FillPattern32(TBitmap& bitmap) {
  // Blue is the column, green the row and red their exclusive or, each modulo 256, so a pixel
  // taken from a neighbouring row or column is noticed. The fourth byte is a nonzero filler that
  // would stand out if it leaked into the 24-bit result.
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[4 * x] = static_cast<std::uint8_t>(x);
      row[4 * x + 1] = static_cast<std::uint8_t>(y);
      row[4 * x + 2] = static_cast<std::uint8_t>(x ^ y);
      row[4 * x + 3] = 0xEE;
    }
  }
}

TEST(BitmapConversion, ThirtyTwoToTwentyFourInPlace) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  bitmap.SetSize(1101, 1000);  // large enough for the huge-page allocation
  FillPattern32(bitmap);
  // Kept to compare addresses after the conversion; it must not be read through once the format
  // has changed.
  const std::uint8_t* before = bitmap.ScanLine(0);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer's realloc always moves blocks; elsewhere the shrink stays put,
  // which shows no second pixel buffer was made.
  EXPECT_EQ(bitmap.ScanLine(0), before);
#else
  (void)before;
#endif
  // Steps of 37 keep the check quick and still include the last row, since 27 * 37 = 999.
  for (int y = 0; y < bitmap.Height(); y += 37) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x) {
      ASSERT_EQ(row[3 * x], static_cast<std::uint8_t>(x)) << x << "," << y;
      ASSERT_EQ(row[3 * x + 1], static_cast<std::uint8_t>(y));
      ASSERT_EQ(row[3 * x + 2], static_cast<std::uint8_t>(x ^ y));
    }
    // Padding after the 3303 pixel bytes is zero.
    EXPECT_EQ(row[3303], 0);
  }
}

// Rows grow from 36 bytes (33 plus padding) to 132, so inside one buffer the new row 1 would start
// at byte 132, within the old row 3 at bytes 108 to 143. A plain first-to-last conversion would
// destroy rows it has yet to read.
TEST(BitmapConversion, GrowingFormatsKeepRowsApart) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  bitmap.SetSize(33, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 33; ++x) bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 33; ++x) {
      // The default 8-bit palette is a grey ramp.
      std::uint8_t level = static_cast<std::uint8_t>(x * 7 + y);
      ASSERT_EQ(bitmap.ScanLine(y)[4 * x], level);
      ASSERT_EQ(bitmap.ScanLine(y)[4 * x + 2], level);
    }
}

// Going from four to eight bits unpacks the nibbles, 0x9A into 9 and 10, without looking up
// colours. The custom 16-entry palette must survive, because replacing it with the default one
// would change what the indexes show.
TEST(BitmapConversion, PaletteFormatsKeepIndexesWhenGoingDeeper) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf4bit);
  TPalette palette = SmallPalette(16);
  bitmap.SetPalette(palette);
  bitmap.SetSize(3, 1);
  bitmap.ScanLine(0)[0] = 0x9A;
  bitmap.ScanLine(0)[1] = 0xF0;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  EXPECT_EQ(bitmap.Palette().size(), 16u);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 9);
  EXPECT_EQ(bitmap.ScanLine(0)[1], 10);
  EXPECT_EQ(bitmap.ScanLine(0)[2], 15);
}

TEST(BitmapConversion, TrueColourToPaletteTakesNearestEntry) {
  TBitmap bitmap;
  bitmap.SetSize(3, 1);
  std::uint8_t* row = bitmap.ScanLine(0);
  const std::uint8_t pixels[] = {10, 10, 10, 250, 240, 245, 0, 0, 200};  // B,G,R
  std::memcpy(row, pixels, sizeof pixels);
  // No palette was set, so the conversion supplies its own two entries, black and white. For the
  // red pixel the squared distance is 200² = 40000 to black against 55² + 2 * 255² = 133075 to
  // white.
  bitmap.SetPixelFormat(TPixelFormat::pf1bit);
  ASSERT_EQ(bitmap.Palette().size(), 2u);
  EXPECT_EQ(bitmap.ScanLine(0)[0] & 0xE0, 0x40);  // dark, light, dark (red 200 alone is nearer black)
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Row24(bitmap, 0), (std::vector<TRgb>{{0, 0, 0}, {255, 255, 255}, {0, 0, 0}}));
}

TEST(BitmapConversion, FifteenBitRoundTripKeepsFiveBitsPerChannel) {
  TBitmap bitmap;
  bitmap.SetSize(2, 1);
  const std::uint8_t pixels[] = {0x08, 0x80, 0xF8, 0x00, 0xFF, 0x10};
  std::memcpy(bitmap.ScanLine(0), pixels, sizeof pixels);
  bitmap.SetPixelFormat(TPixelFormat::pf15bit);
  // Each channel loses its low three bits: red 0xF8 becomes 0x1F, green 0x80 becomes 0x10 and blue
  // 0x08 becomes 1, with red in the highest position.
  EXPECT_EQ(bitmap.ScanLine(0)[0] | (bitmap.ScanLine(0)[1] << 8), (0x1F << 10) | (0x10 << 5) | 0x01);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  // Widening back does not restore the input exactly: green 0x80 was 128 and returns as 132,
  // because 16 becomes 16 * 8 + 16 / 4.
  EXPECT_EQ(Row24(bitmap, 0), (std::vector<TRgb>{{255, 132, 8}, {16, 255, 0}}));
}

TEST(Bitmap, NewBitmapIsEmptyTwentyFourBits) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_TRUE(bitmap.Palette().empty());
  // Without rows even index 0 is out of range, and the call throws instead of returning a null
  // pointer.
  EXPECT_THROW(bitmap.ScanLine(0), EInvalidGraphic);
  EXPECT_TRUE(TBitmap::GraphicClass.InheritsFrom(TGraphic::GraphicClass));
}

TEST(Bitmap, PaletteFormatGetsDefaultPaletteAndCustomIsRefused) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  ASSERT_EQ(bitmap.Palette().size(), 256u);
  // The default palettes differ by depth: a grey ramp at eight bits, where entry 77 has the value
  // 77, and the system colours at four.
  EXPECT_EQ(bitmap.Palette()[77].green, 77);
  TBitmap four;
  four.SetPixelFormat(TPixelFormat::pf4bit);
  ASSERT_EQ(four.Palette().size(), 16u);
  EXPECT_EQ(four.Palette()[8].red, 192);
  // The refusal must come before anything changes, which the next line checks through the kept
  // format.
  EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pfCustom), EInvalidGraphic);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  // More entries than eight bits can index; the surplus 44 are dropped without an error.
  TPalette big(300);
  bitmap.SetPalette(big);
  EXPECT_EQ(bitmap.Palette().size(), 256u);
}

TEST(Bitmap, ResizeKeepsOverlapAndZeroesNewPixels) {
  TBitmap bitmap;
  bitmap.SetSize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (std::size_t index = 0; index < 12; ++index) bitmap.ScanLine(y)[index] = static_cast<std::uint8_t>(y * 16 + index + 1);
  // The row shrinks from 12 bytes to 6 plus 2 of padding. Byte 5 of row 2 keeps 2 * 16 + 6 = 38,
  // while byte 6, which held 39, must be cleared.
  bitmap.SetWidth(2);
  EXPECT_EQ(bitmap.RowBytes(), 8u);
  EXPECT_EQ(bitmap.ScanLine(2)[5], 2 * 16 + 6);
  EXPECT_EQ(bitmap.ScanLine(2)[6], 0);  // padding
  bitmap.SetHeight(5);
  EXPECT_EQ(bitmap.ScanLine(1)[0], 17);
  EXPECT_EQ(bitmap.ScanLine(4)[0], 0);
  // Widening again must not bring back the cut pixel: byte 6 of row 0 held 7 before the shrink and
  // now reads 0.
  bitmap.SetWidth(3);
  EXPECT_EQ(bitmap.ScanLine(0)[5], 6);
  EXPECT_EQ(bitmap.ScanLine(0)[6], 0);
  bitmap.SetHeight(0);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_THROW(bitmap.SetWidth(-1), EInvalidGraphic);
}

TEST(Bitmap, ShrinkingAPackedRowClearsCutPixels) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf1bit);
  bitmap.SetSize(8, 1);
  bitmap.ScanLine(0)[0] = 0xFF;
  // Three pixels occupy the top three bits of the byte, so 0xFF becomes 0xE0 and the five cut
  // pixels are cleared inside a byte that stays in use.
  bitmap.SetWidth(3);
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0xE0);
}

TEST(Bitmap, MemoryLimitRefusesLargeSizesAndKeepsTheBitmap) {
  MemoryLimitGuard guard;
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  // The last pixel byte of the last row (10 * 3 - 1 = 29), so a refused resize that had cut or
  // moved the buffer would be noticed.
  bitmap.ScanLine(9)[29] = 42;
  SetBitmapMemoryLimit(1 << 20);
  try {
    // Needs 3,000,000 bytes against a limit of 1,048,576.
    bitmap.SetSize(1000, 1000);
    FAIL();
  } catch (const EOutOfMemory& error) {
    EXPECT_STREQ(error.what(), "Out of memory");
  }
  // About 1.4e19 bytes, more than a signed 64-bit number holds, so a size calculation that wrapped
  // could slip under the limit.
  EXPECT_THROW(bitmap.SetSize(INT32_MAX, INT32_MAX), EOutOfMemory);
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.Height(), 10);
  EXPECT_EQ(bitmap.ScanLine(9)[29], 42);
}

TEST(Bitmap, MemoryLimitAppliesToConversion) {
  MemoryLimitGuard guard;
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  bitmap.SetSize(512, 512);
  bitmap.ScanLine(3)[3] = 9;
  // Set only after the 262,144-byte bitmap exists. The limit of 524,288 lies between that and the
  // 786,432 bytes needed at 24 bits, so only the conversion fails.
  SetBitmapMemoryLimit(512 * 512 * 2);
  EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pf24bit), EOutOfMemory);
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(bitmap.ScanLine(3)[3], 9);
}

TEST(Bitmap, AssignCopiesEverythingAndMoveEmptiesTheSource) {
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf8bit);
  source.SetPalette(SmallPalette(5));
  source.SetSize(3, 2);
  source.ScanLine(1)[2] = 4;
  source.SetTransparent(true);
  source.SetTransparentColor(0x123456);
  TBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.Height(), 2);
  EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(copy.Palette().size(), 5u);
  EXPECT_EQ(copy.Palette()[4].red, source.Palette()[4].red);
  EXPECT_EQ(copy.ScanLine(1)[2], 4);
  // Different addresses prove a deep copy: writing to one bitmap cannot alter the other.
  EXPECT_NE(copy.ScanLine(1), source.ScanLine(1));
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.TransparentColor(), 0x123456u);

  const std::uint8_t* pixels = source.ScanLine(0);
  TBitmap moved;
  moved.Assign(std::move(source));
  // The same address as before the move shows that the pixel buffer changed owner without being
  // copied.
  EXPECT_EQ(moved.ScanLine(0), pixels);
  EXPECT_EQ(moved.Palette().size(), 5u);
  EXPECT_TRUE(source.Empty());
  EXPECT_TRUE(source.Palette().empty());
}

}  // namespace

namespace {

// The pixel ceiling: a size beyond it is refused before any memory is taken,
// telling the size, whatever the pixel format; 0 lifts it.
TEST(BitmapPixelCeiling, SizeBeyondItIsRefusedAndTheBitmapKept) {
  const std::uint64_t saved = BitmapPixelLimit();
  EXPECT_EQ(saved, DefaultBitmapPixelLimit);
  SetBitmapPixelLimit(1000);
  for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit}) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    // 40 * 25 = 1000 is still allowed, while 41 * 25 = 1025 is refused. The ceiling counts pixels,
    // not bytes, hence the same outcome at 1, 8 and 24 bits.
    bitmap.SetSize(40, 25);  // exactly the ceiling
    try {
      bitmap.SetSize(41, 25);
      ADD_FAILURE() << "no refusal";
    } catch (const EPictureTooLarge& refusal) {
      // The exception carries the requested size, not the one the bitmap still has.
      EXPECT_EQ(refusal.Width(), 41);
      EXPECT_EQ(refusal.Height(), 25);
    }
    EXPECT_EQ(bitmap.Width(), 40);
    EXPECT_EQ(bitmap.Height(), 25);
    // Growing one side at a time meets the same ceiling.
    EXPECT_THROW(bitmap.SetHeight(26), EOutOfMemory);
  }
  SetBitmapPixelLimit(0);
  TBitmap unlimited;
  EXPECT_NO_THROW(unlimited.SetSize(2000, 1000));
  SetBitmapPixelLimit(saved);
}

}  // namespace
