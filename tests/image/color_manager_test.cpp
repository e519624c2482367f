/*
 * Checks TColorManager and its 16-bit arithmetic helpers by converting short pixel rows and
 * comparing the resulting bytes. A conversion test describes source and target through the
 * setters, sets option flags, then calls Convert, which runs ConvertPixels on exactly sized
 * buffers pre-filled with a marker, so untouched bytes show. The first conversion after a changed
 * description also prepares the routine, which is why setter order and the moment flags are
 * written matter. Lab results are compared with a separate double-precision calculation. Gamma
 * tables and palettes are built from the same manager settings. Managers are local, so no state
 * passes between tests.
 */
#include "image/color_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two failures leave the manager in different states: after this one PrepareDue is false,
// after the indexed mix below it stays true. Both repeat at the next row.
const char* const kNoMethod = "Color conversion failed. Could not find a proper method.";
const char* const kIndexedMix =
    "Conversion between indexed and non-indexed pixel formats is not supported.";

// The counts are what the setters take, not always the samples stored per pixel: grey with alpha
// is described with count 1 although each pixel holds two samples.
struct TDescription {
  TColorScheme srcScheme;
  std::int32_t srcBits;
  std::int32_t srcCount;
  TColorScheme dstScheme;
  std::int32_t dstBits;
  std::int32_t dstCount;
};

// Counts first, then schemes, as the readers describe their data.
void Describe(TColorManager& manager, const TDescription& description) {
  // The order matters, because setting a count of 1 switches that side's scheme to indexed.
  // Setting SchemeGrayAlpha first and the count 1 afterwards would lose the grey-alpha scheme.
  manager.SetSrcSampleBits(description.srcBits);
  manager.SetDstSampleBits(description.dstBits);
  manager.SetSrcSampleCount(description.srcCount);
  manager.SetDstSampleCount(description.dstCount);
  manager.SetSrcScheme(description.srcScheme);
  manager.SetDstScheme(description.dstScheme);
}

// Runs ConvertPixels on heap buffers of exactly the given sizes, so a sanitizer build
// catches any read or write outside them; the target starts as `fill`.
Bytes Convert(TColorManager& manager, const std::vector<Bytes>& planes, std::uint8_t mask, std::int32_t count,
              std::size_t targetBytes, std::uint8_t fill = 0xEE) {
  // Owns the buffers that sources points into, so it must live until ConvertPixels returns.
  // Growing the vector moves only the owning pointers; the arrays stay where they are.
  std::vector<std::unique_ptr<std::uint8_t[]>> copies;
  std::vector<const std::uint8_t*> sources;
  for (const Bytes& plane : planes) {
    copies.emplace_back(new std::uint8_t[plane.size()]);
    std::copy(plane.begin(), plane.end(), copies.back().get());
    sources.push_back(copies.back().get());
  }
  std::unique_ptr<std::uint8_t[]> target(new std::uint8_t[targetBytes]);
  // A byte that still holds the fill value afterwards was not written, or was written with that
  // same value; expected results below use 0xEE for bytes that must be left alone.
  std::fill(target.get(), target.get() + targetBytes, fill);
  manager.ConvertPixels(sources, mask, count, target.get());
  return Bytes(target.get(), target.get() + targetBytes);
}

// Returns the message of an EColorConversionError, or an empty string when the conversion
// succeeds. An exception of another type passes through and fails the test.
std::string ConversionError(TColorManager& manager, const Bytes& row, std::int32_t count,
                            std::size_t targetBytes) {
  try {
    Convert(manager, {row}, 0xFF, count, targetBytes);
  } catch (const EColorConversionError& error) {
    return error.what();
  }
  return "";
}

TEST(MulDiv16Test, TruncatesArgumentsProductAndQuotient) {
  // 65534 × 255 ÷ 65535 is 254.996, so this pins truncation: a rounding division would give 255.
  EXPECT_EQ(MulDiv16(65534, 255, 65535), 254);
  EXPECT_EQ(MulDiv16(65535, 255, 65535), 255);
  EXPECT_EQ(MulDiv16(2, 5, 3), 3);             // 10 / 3 truncated
  EXPECT_EQ(MulDiv16(0x10002, 1, 1), 2);       // arguments taken as 16-bit numbers
  EXPECT_EQ(MulDiv16(65535, 65535, 1), 0x0001);  // 0xFFFE0001 truncated to 16 bits
  // A zero divisor is expected to give 0 instead of a division error.
  EXPECT_EQ(MulDiv16(7, 7, 0), 0);
  EXPECT_EQ(Scale16(0x1234), 0x12);
  EXPECT_EQ(Swap16(0x1234), 0x3412);
}

// A new manager has a complete description but no routine yet, so PrepareDue is true until the
// first conversion, which works without any setter call.
TEST(ColorManagerTest, StartsWithTheDocumentedDescription) {
  TColorManager manager;
  EXPECT_TRUE(manager.PrepareDue());
  EXPECT_EQ(manager.SrcSampleBits(), 8);
  EXPECT_EQ(manager.DstSampleBits(), 8);
  EXPECT_EQ(manager.SrcSampleCount(), 3);
  EXPECT_EQ(manager.DstSampleCount(), 3);
  EXPECT_EQ(manager.SrcScheme(), SchemeRGB);
  EXPECT_EQ(manager.DstScheme(), SchemeBGR);
  EXPECT_FLOAT_EQ(manager.ImageGamma(), 1.0f);
  EXPECT_FLOAT_EQ(manager.ViewGamma(), 2.2f);
  EXPECT_EQ(manager.SrcFlags, 0);
  EXPECT_EQ(manager.DstFlags, 0);
  // The default description converts RGB to BGR straight away.
  EXPECT_EQ(Convert(manager, {{1, 2, 3}}, 0xFF, 1, 3), (Bytes{3, 2, 1}));
}

TEST(ColorManagerTest, SettersRefuseInvalidValuesAndKeepTheOldOnes) {
  TColorManager manager;
  // 264 is 256 + 8, so it would pass as 8 if the value were cut to a byte before the check. The
  // same holds for the count 257 below, which would become 1.
  for (std::int32_t bits : {0, 3, 5, 7, 12, 32, 264, -8}) {
    try {
      manager.SetSrcSampleBits(bits);
      // FAIL returns from the test at once, so it is reached only when the setter accepted the
      // value.
      FAIL() << bits;
    } catch (const EColorConversionError& error) {
      EXPECT_STREQ(error.what(), "Color depth is invalid. Bits per sample must be 1, 2, 4, 8, or 16.");
    }
    EXPECT_THROW(manager.SetDstSampleBits(bits), EColorConversionError);
  }
  for (std::int32_t count : {0, 2, 5, 257}) {
    try {
      manager.SetSrcSampleCount(count);
      FAIL() << count;
    } catch (const EColorConversionError& error) {
      EXPECT_STREQ(error.what(),
                   "Sample count per pixel does not correspond to the given color scheme.");
    }
    EXPECT_THROW(manager.SetDstSampleCount(count), EColorConversionError);
  }
  EXPECT_EQ(manager.SrcSampleBits(), 8);
  EXPECT_EQ(manager.DstSampleBits(), 8);
  EXPECT_EQ(manager.SrcSampleCount(), 3);
  EXPECT_EQ(manager.DstSampleCount(), 3);
  // A refused count must not touch the scheme either; a count of 1 would have switched it to
  // indexed.
  EXPECT_EQ(manager.SrcScheme(), SchemeRGB);
}

TEST(ColorManagerTest, OnlyChangedValuesMakeAPrepareDue) {
  TColorManager manager;
  // The first conversion does the preparation and clears the flag, which gives the checks below a
  // known starting point.
  Convert(manager, {{1, 2, 3}}, 0xFF, 1, 3);
  EXPECT_FALSE(manager.PrepareDue());
  // Setting the value already held must not ask for a new preparation, so a reader may repeat its
  // whole description without cost.
  manager.SetSrcSampleBits(8);
  manager.SetSrcSampleCount(3);
  manager.SetDstScheme(SchemeBGR);
  EXPECT_FALSE(manager.PrepareDue());
  manager.SetDstSampleBits(16);
  EXPECT_TRUE(manager.PrepareDue());
  // Going back to 8 bits is followed by a conversion, so the flag is clear again before the scheme
  // change is tested on its own.
  manager.SetDstSampleBits(8);
  Convert(manager, {{1, 2, 3}}, 0xFF, 1, 3);
  manager.SetSrcScheme(SchemeBGR);
  EXPECT_TRUE(manager.PrepareDue());
}

TEST(ColorManagerTest, PreparationKeepsOnlyTheAlphaBitOfTheFlags) {
  TColorManager manager;
  Describe(manager, {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4});
  // The flags are written without the alpha bit; preparation adds it on both sides because both
  // schemes carry alpha, and leaves the swap and gamma bits as they were.
  manager.SrcFlags = OptSwap16;
  manager.DstFlags = OptGamma;
  Convert(manager, {{1, 2, 3, 4}}, 0xFF, 1, 4);
  EXPECT_EQ(manager.SrcFlags, OptSwap16 | OptAlpha);
  EXPECT_EQ(manager.DstFlags, OptGamma | OptAlpha);

  // The reverse case: neither scheme has alpha now, so preparation removes the alpha bit set by
  // hand and keeps the Lab bit.
  Describe(manager, {SchemeRGB, 8, 3, SchemeBGR, 8, 3});
  manager.SrcFlags = OptAlpha | OptLabScaleL;
  manager.DstFlags = OptAlpha;
  Convert(manager, {{1, 2, 3}}, 0xFF, 1, 3);
  EXPECT_EQ(manager.SrcFlags, OptLabScaleL);
  EXPECT_EQ(manager.DstFlags, 0);

  // Alpha bits written after the routine was chosen change no step.
  manager.SrcFlags = OptAlpha;
  // Writing flags does not make a preparation due, so the routine chosen above still runs. The six
  // bytes are read as two three-byte pixels; a step of four would start the second pixel at 5
  // instead of 4.
  manager.DstFlags = OptAlpha;
  EXPECT_EQ(Convert(manager, {{1, 2, 3, 4, 5, 6}}, 0xFF, 2, 6), (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST(ColorManagerTest, SampleCountOneAndSchemeIndexedGoTogether) {
  TColorManager manager;
  manager.SetSrcSampleCount(1);
  EXPECT_EQ(manager.SrcScheme(), SchemeIndexed);
  // Grey with alpha has to be set after the count, which had just made the scheme indexed; the
  // scheme setter then leaves the count at 1.
  manager.SetSrcScheme(SchemeGrayAlpha);
  EXPECT_EQ(manager.SrcSampleCount(), 1);
  EXPECT_EQ(manager.SrcScheme(), SchemeGrayAlpha);

  manager.SetDstSampleCount(4);
  // The coupling works in both directions: choosing the indexed scheme brings the count down from
  // 4 to 1.
  manager.SetDstScheme(SchemeIndexed);
  EXPECT_EQ(manager.DstSampleCount(), 1);
  manager.SetDstScheme(SchemeBGR);
  EXPECT_EQ(manager.DstSampleCount(), 1);  // a scheme other than indexed leaves the count
  // The count is already 1 here, yet the scheme still changes from BGR to indexed, so the setter
  // must apply the coupling even when the count itself does not change.
  manager.SetDstSampleCount(1);
  EXPECT_EQ(manager.DstScheme(), SchemeIndexed);

  // Grey and alpha into an indexed target: GrayRow, alpha skipped.
  EXPECT_EQ(Convert(manager, {{10, 99, 20, 98, 30, 97}}, 0xFF, 3, 3), (Bytes{10, 20, 30}));
}

TEST(ColorManagerTest, IndexedAndNonIndexedDoNotMixAndTheErrorRepeats) {
  TColorManager manager;
  manager.SetSrcSampleCount(1);
  // Plain grey counts as non-indexed, so it cannot go into an indexed target, although grey with
  // alpha can. The conflict appears only when a row is converted.
  manager.SetSrcScheme(SchemeGray);  // setting it raises nothing
  manager.SetDstSampleCount(1);
  EXPECT_EQ(ConversionError(manager, {1, 2}, 2, 2), kIndexedMix);
  // The failed preparation leaves the flag set, so the next row prepares again and raises the same
  // error.
  EXPECT_TRUE(manager.PrepareDue());
  EXPECT_EQ(ConversionError(manager, {1, 2}, 2, 2), kIndexedMix);

  TColorManager toColour;
  toColour.SetSrcSampleCount(1);  // indexed source, default BGR target
  EXPECT_EQ(ConversionError(toColour, {1}, 1, 3), kIndexedMix);
}

TEST(ColorManagerTest, DescriptionsWithoutARoutineFailAtTheFirstRow) {
  // Each pair is accepted by the setters, so the missing routine shows only at conversion.
  const std::vector<TDescription> cases = {
      {SchemeCMY, 8, 3, SchemeBGR, 8, 3},
      {SchemeCMYK, 8, 4, SchemeRGB, 8, 3},  // CMYK only into blue-green-red
      {SchemeLab, 8, 3, SchemeCMYK, 8, 4},
      {SchemeRGB, 8, 3, SchemeYCC, 8, 3},
      {SchemeIndexed, 8, 1, SchemeIndexed, 16, 1},  // no 16-bit targets
      {SchemeIndexed, 16, 1, SchemeIndexed, 16, 1},
      // A four-byte target pixel in a one-byte bitmap pixel would overrun the row.
      {SchemeRGBA, 8, 1, SchemeBGRA, 8, 1},
      {SchemeRGB, 8, 3, SchemeBGRA, 8, 3},
      // More samples per pixel than the source describes.
      {SchemeCMYK, 8, 3, SchemeBGR, 8, 3},
      {SchemeRGBA, 8, 3, SchemeBGR, 8, 3},
  };
  for (const TDescription& description : cases) {
    TColorManager manager;
    Describe(manager, description);
    // Sixteen bytes on both sides exceed what one pixel of these descriptions needs, so the
    // message is the only thing being tested.
    EXPECT_EQ(ConversionError(manager, Bytes(16, 0), 1, 16), kNoMethod)
        << int(description.srcScheme) << " -> " << int(description.dstScheme);
    // Preparation has finished here, with the result that there is no routine. The error must
    // therefore come back on the next row without a new preparation.
    EXPECT_FALSE(manager.PrepareDue());
    EXPECT_EQ(ConversionError(manager, Bytes(16, 0), 1, 16), kNoMethod);
  }
}

TEST(ColorManagerTest, PixelFormatForFollowsTheTable) {
  struct TRow {
    std::int32_t count;
    std::int32_t bits;
    TPixelFormat format;
  };
  // Depths without a bitmap format of their own take another one: 2 bits go to 4, and 16 bits to 8
  // per sample. The depth 5 can be asked for here because this call takes plain numbers and does
  // not pass through the setters, which refuse it.
  const std::vector<TRow> rows = {
      {1, 1, TPixelFormat::pf1bit},   {1, 2, TPixelFormat::pf4bit},   {1, 4, TPixelFormat::pf4bit},
      {1, 8, TPixelFormat::pf8bit},   {1, 16, TPixelFormat::pf8bit},  {3, 1, TPixelFormat::pf15bit},
      {3, 4, TPixelFormat::pf15bit},  {3, 5, TPixelFormat::pf15bit},  {3, 8, TPixelFormat::pf24bit},
      {3, 16, TPixelFormat::pf24bit}, {4, 8, TPixelFormat::pf32bit},  {4, 16, TPixelFormat::pf32bit},
      {4, 1, TPixelFormat::pfCustom}, {4, 4, TPixelFormat::pfCustom}, {2, 8, TPixelFormat::pfCustom},
  };
  for (const TRow& row : rows)
    EXPECT_EQ(TColorManager::PixelFormatFor(row.count, row.bits), row.format)
        << row.count << " x " << row.bits;
  TColorManager manager;
  manager.SetDstSampleCount(1);
  manager.SetDstSampleBits(2);
  // Without arguments the format follows the target's count and depth, here 1 sample of 2 bits.
  EXPECT_EQ(manager.PixelFormatFor(), TPixelFormat::pf4bit);
}

TEST(ColorManagerTest, IndexedPackCopiesExactlyTheRowBytes) {
  struct TCase {
    std::int32_t bits;
    std::int32_t count;
    std::size_t copied;
  };
  // The bytes copied are the row's bits rounded up: 9 pixels of 1 bit need 2 bytes, 3 pixels of 4
  // bits are 12 bits and need 2, and 5 pixels of 2 bits are 10 bits and need 2.
  for (const TCase& test : {TCase{8, 9, 9}, TCase{1, 9, 2}, TCase{4, 3, 2}, TCase{2, 5, 2}}) {
    TColorManager manager;
    Describe(manager, {SchemeIndexed, test.bits, 1, SchemeIndexed, test.bits, 1});
    const Bytes row = {0x91, 0x82, 0x73, 0x64, 0x55, 0x46, 0x37, 0x28, 0x19};
    // The target is one byte longer than the row, so a copy that runs on shows in the last byte.
    // Whole bytes are copied: for 9 one-bit pixels the second byte arrives as 0x82, although only
    // its top bit belongs to a pixel.
    const Bytes target = Convert(manager, {Bytes(row.begin(), row.begin() + test.copied)}, 0xFF,
                                 test.count, test.copied + 1);
    EXPECT_EQ(Bytes(target.begin(), target.begin() + test.copied),
              Bytes(row.begin(), row.begin() + test.copied));
    EXPECT_EQ(target[test.copied], 0xEE) << "byte after the row written, bits " << test.bits;
  }
}

TEST(ColorManagerTest, IndexedPackRescalesPackedSamples) {
  struct TCase {
    std::int32_t srcBits;
    std::int32_t dstBits;
    Bytes source;
    std::int32_t count;
    Bytes expected;
    std::uint8_t fill;
  };
  // A sample becomes value × target maximum ÷ source maximum, truncated. From 8 to 4 bits 128
  // gives 128 × 15 ÷ 255 = 7, and from 8 to 1 bit 254 still gives 0; only 255 gives 1.
  const std::vector<TCase> cases = {
      // 2-bit 0, 1, 2, 3 become 0, 5, 10, 15 in a 4-bit target.
      {2, 4, {0x1B}, 4, {0x05, 0xAF}, 0x00},
      {1, 8, {0xA0}, 3, {255, 0, 255}, 0x00},
      {4, 8, {0xF8}, 2, {255, 136}, 0x00},
      {8, 4, {0, 255, 128}, 3, {0x0F, 0x7F}, 0xFF},  // the unused low half keeps its bits
      {8, 1, {255, 0, 255, 254}, 4, {0xA0 | 0x0F}, 0xFF},
      {4, 2, {0xF0, 0x5A}, 4, {0xC6}, 0x00},  // 15, 0, 5, 10 become 3, 0, 1, 2
  };
  for (const TCase& test : cases) {
    TColorManager manager;
    Describe(manager, {SchemeIndexed, test.srcBits, 1, SchemeIndexed, test.dstBits, 1});
    EXPECT_EQ(Convert(manager, {test.source}, 0xFF, test.count, test.expected.size(), test.fill),
              test.expected)
        << test.srcBits << " -> " << test.dstBits;
  }
}

TEST(ColorManagerTest, MasksScatterPassesAndSourcesMoveOnlyForProcessedPixels) {
  TColorManager manager;
  // The mask's top bit stands for position 0 and the mask repeats every 8 pixels. The count is the
  // width of the target row, not the number of source pixels, so 10 positions with mask 0x80
  // consume only 2 samples.
  Describe(manager, {SchemeIndexed, 8, 1, SchemeIndexed, 8, 1});
  // Adam7 pass 1: positions 0 and 8 of a 10-pixel row.
  EXPECT_EQ(Convert(manager, {{1, 2}}, 0x80, 10, 10, 0),
            (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
  // Pass 6: every odd position.
  EXPECT_EQ(Convert(manager, {{1, 2, 3, 4, 5}}, 0x55, 10, 10, 0),
            (Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5}));

  // Packed 1-bit samples into their columns, the other bits kept.
  Describe(manager, {SchemeIndexed, 1, 1, SchemeIndexed, 1, 1});
  // Mask 0x55 takes positions 1 and 3 of the four, so the two set source bits land as 0101 in the
  // high half, 0x50.
  EXPECT_EQ(Convert(manager, {{0xC0}}, 0x55, 4, 1, 0x00), (Bytes{0x50}));
  // Zero samples over a target of ones must clear bits 1 and 3, giving 1010 1111. Code that only
  // ORs samples in would leave 0xFF.
  EXPECT_EQ(Convert(manager, {{0x00}}, 0x55, 4, 1, 0xFF), (Bytes{0xAF}));

  // Three-component pixels: the target moves by a whole pixel at every position.
  TColorManager colour;
  // Mask 0x88 takes positions 0 and 4, so the second source pixel lands at byte 4 × 3 = 12, with
  // its components reversed by the default RGB to BGR description.
  EXPECT_EQ(Convert(colour, {{1, 2, 3, 4, 5, 6}}, 0x88, 5, 15, 0),
            (Bytes{3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 4}));
}

TEST(ColorManagerTest, IndexedFrom16SwapsAndScales) {
  TColorManager manager;
  Describe(manager, {SchemeIndexed, 16, 1, SchemeIndexed, 8, 1});
  // With the swap the samples are read high byte first: 0x1234 × 255 ÷ 65535 = 18.1, which becomes
  // 0x12, and 0xFFFE becomes 254, not 255.
  manager.SrcFlags = OptSwap16;
  EXPECT_EQ(Convert(manager, {{0x12, 0x34, 0xFF, 0xFE, 0xFF, 0xFF}}, 0xFF, 3, 3),
            (Bytes{0x12, 254, 255}));
  // No setter is called before the next conversion, yet it reads the bytes in the other order.
  // Unlike the alpha bit, the swap bit therefore takes effect without a new preparation.
  manager.SrcFlags = 0;  // little-endian samples
  // 0x3412 × 255 ÷ 65535 = 51.9, truncated.
  EXPECT_EQ(Convert(manager, {{0x12, 0x34, 0xFF, 0xFE}}, 0xFF, 2, 2), (Bytes{51, 254}));
  // Mask 0x40 skips position 0, whose target byte keeps the fill 0. The only sample, 0xAB00 =
  // 43776, goes to position 1 as 43776 ÷ 257 = 170.3, truncated.
  EXPECT_EQ(Convert(manager, {{0x00, 0xAB}}, 0x40, 2, 2, 0), (Bytes{0, 170}));
}

TEST(ColorManagerTest, GrayRowDropsAlphaAndAppliesGamma) {
  TColorManager manager;
  // The count comes before the scheme, because a count of 1 would otherwise turn the grey-alpha
  // scheme back into indexed.
  manager.SetSrcSampleCount(1);
  manager.SetSrcScheme(SchemeGrayAlpha);
  manager.SetDstSampleCount(1);
  manager.DstFlags = OptGamma;
  const auto& lut = manager.GammaLut();
  // The samples are grey and alpha in turn, so 1, 2 and 3 are skipped, and each grey value goes
  // through the gamma table once.
  EXPECT_EQ(Convert(manager, {{0, 1, 128, 2, 255, 3}}, 0xFF, 3, 3),
            (Bytes{lut[0], lut[128], lut[255]}));

  manager.SetSrcSampleBits(16);
  manager.SrcFlags = OptSwap16;
  manager.DstFlags = 0;
  // Each 16-bit pixel takes four bytes: 0xFFFE with alpha 0x0000, then 0x1234 with alpha 0xAAAA.
  // Only the two grey samples reach the target.
  EXPECT_EQ(Convert(manager, {{0xFF, 0xFE, 0x00, 0x00, 0x12, 0x34, 0xAA, 0xAA}}, 0xFF, 2, 2),
            (Bytes{254, 0x12}));
}

TEST(ColorManagerTest, ThreeComponentFamilyOrderAndSamples) {
  struct TCase {
    const char* name;
    TDescription description;
    TConvertOptions srcFlags;
    std::vector<Bytes> planes;
    std::int32_t count;
    Bytes expected;
  };
  // A single plane holds interleaved samples, while three or four planes hold one component each.
  // An expected 0xEE marks a target byte that must stay unwritten, such as the fourth byte when no
  // alpha is supplied.
  const std::vector<TCase> cases = {
      {"RGB to BGR", {SchemeRGB, 8, 3, SchemeBGR, 8, 3}, 0, {{1, 2, 3, 4, 5, 6}}, 2, {3, 2, 1, 6, 5, 4}},
      {"BGR to BGR", {SchemeBGR, 8, 3, SchemeBGR, 8, 3}, 0, {{1, 2, 3}}, 1, {1, 2, 3}},
      {"RGB to RGB", {SchemeRGB, 8, 3, SchemeRGB, 8, 3}, 0, {{1, 2, 3}}, 1, {1, 2, 3}},
      {"BGR to RGB", {SchemeBGR, 8, 3, SchemeRGB, 8, 3}, 0, {{1, 2, 3}}, 1, {3, 2, 1}},
      // PCX: planes red, green, blue described as BGR into an RGB target.
      {"planes", {SchemeBGR, 8, 3, SchemeRGB, 8, 3}, 0, {{255, 7}, {0, 8}, {0, 9}}, 2, {0, 0, 255, 9, 8, 7}},
      {"16-bit big-endian", {SchemeRGB, 16, 3, SchemeBGR, 8, 3}, OptSwap16,
       {{0xFF, 0xFE, 0x12, 0x34, 0x00, 0xFF}}, 1, {0x00, 0x12, 254}},
      {"16-bit planes", {SchemeRGB, 16, 3, SchemeBGR, 8, 3}, OptSwap16,
       {{0xFF, 0xFF}, {0x80, 0x00}, {0x02, 0x02}}, 1, {2, 127, 255}},
      {"alpha kept", {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4}, 0, {{1, 2, 3, 4}}, 1, {3, 2, 1, 4}},
      {"alpha plane", {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4}, 0, {{1}, {2}, {3}, {4}}, 1, {3, 2, 1, 4}},
      {"no alpha plane", {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4}, 0, {{1}, {2}, {3}}, 1, {3, 2, 1, 0xEE}},
      {"16-bit alpha", {SchemeRGBA, 16, 4, SchemeBGRA, 8, 4}, OptSwap16,
       {{0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFF, 0xFE}}, 1, {3, 2, 1, 254}},
      {"alpha dropped", {SchemeRGBA, 8, 4, SchemeBGR, 8, 3}, 0, {{1, 2, 3, 4, 5, 6, 7, 8}}, 2, {3, 2, 1, 7, 6, 5}},
      {"target alpha not written", {SchemeRGB, 8, 3, SchemeBGRA, 8, 4}, 0, {{1, 2, 3, 4, 5, 6}}, 2,
       {3, 2, 1, 0xEE, 6, 5, 4, 0xEE}},
      // Widths without a branch write nothing.
      {"1-bit source", {SchemeBGR, 1, 3, SchemeRGB, 1, 3}, 0, {{0xFF}, {0xFF}, {0xFF}}, 2, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"two planes", {SchemeRGB, 8, 3, SchemeBGR, 8, 3}, 0, {{1}, {2}}, 1, {0xEE, 0xEE, 0xEE}},
  };
  for (const TCase& test : cases) {
    TColorManager manager;
    Describe(manager, test.description);
    // Set after the description but before the first conversion, so preparation still adjusts the
    // alpha bit and the swap bit applies from the first row.
    manager.SrcFlags = test.srcFlags;
    // The target is exactly as long as the expected bytes, so each case also fixes how far the
    // routine may write.
    EXPECT_EQ(Convert(manager, test.planes, 0xFF, test.count, test.expected.size()), test.expected)
        << test.name;
  }
}

TEST(ColorManagerTest, GammaAppliesToColoursButNotToAlpha) {
  TColorManager manager;
  Describe(manager, {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4});
  manager.DstFlags = OptGamma;
  const auto& lut = manager.GammaLut();
  // Green and alpha both start as 64. Green comes out as 136 and alpha stays 64, so a table lookup
  // applied to the fourth sample would show.
  EXPECT_EQ(Convert(manager, {{1, 64, 128, 64}}, 0xFF, 1, 4), (Bytes{lut[128], lut[64], lut[1], 64}));
  EXPECT_EQ(lut[64], 136);
}

TEST(ColorManagerTest, GammaTableAtConstructionAndForPngGamma45455) {
  TColorManager manager;
  // Round(255 × (i / 255)^(1 / 2.2)), worked out by hand.
  const std::vector<std::pair<int, int>> curve = {{0, 0},     {1, 21},    {2, 28},   {64, 136},
                                                  {128, 186}, {200, 228}, {254, 255}, {255, 255}};
  for (const auto& [index, value] : curve) EXPECT_EQ(manager.GammaLut()[index], value) << index;

  manager.BuildGammaLut(45455 / 100000.0f, 2.2f);
  // The exponent 1 / (0.45455 × 2.2) is within 1e-5 of 1: the identity.
  for (int index = 0; index < 256; ++index) EXPECT_EQ(manager.GammaLut()[index], index) << index;

  // A gamma of zero or below is replaced by its default, 1.0 for the image and 2.2 for the view,
  // so the table returns to the curve a new manager has.
  manager.BuildGammaLut(0.0f, -1.0f);
  EXPECT_FLOAT_EQ(manager.ImageGamma(), 1.0f);
  EXPECT_FLOAT_EQ(manager.ViewGamma(), 2.2f);
  EXPECT_EQ(manager.GammaLut()[128], 186);
}

TEST(ColorManagerTest, GammaTableFollowsTheSampleWidthsOfTheMoment) {
  TColorManager manager;
  // The sample widths at the time of the call decide the table's size and largest value. Setting a
  // width does not rebuild the table, so BuildGammaLut has to follow the setters.
  manager.SetSrcSampleBits(4);
  manager.SetDstSampleBits(4);
  manager.BuildGammaLut(1.0f, 1.0f);
  // Last index 2^4 − 1, largest value 15: a 16-entry identity; entries above keep
  // the curve built at construction.
  for (int index = 0; index < 16; ++index) EXPECT_EQ(manager.GammaLut()[index], index);
  EXPECT_EQ(manager.GammaLut()[64], 136);

  // A narrow source with a 16-bit target keeps to the table's 256 entries.
  TColorManager wide;
  wide.SetSrcSampleBits(4);
  wide.SetDstSampleBits(16);
  wide.BuildGammaLut(1.0f, 1.0f);
  // The narrow source alone would give 16 indexes; with the 16-bit target all 256 entries are
  // rewritten, and the values stop at 255 instead of 65535.
  for (int index = 0; index < 256; ++index) EXPECT_EQ(wide.GammaLut()[index], index);

  // An 8-bit source gives 256 indices even for a 2-bit target: values 0..3.
  TColorManager narrow;
  // The index range here comes from the source and the value range from the target. The boundary
  // between 42 and 43 shows rounding: 43 ÷ 255 × 3 = 0.506 becomes 1.
  narrow.SetDstSampleBits(2);
  narrow.BuildGammaLut(1.0f, 1.0f);
  EXPECT_EQ(narrow.GammaLut()[0], 0);
  EXPECT_EQ(narrow.GammaLut()[42], 0);  // 42 / 255 × 3 = 0.49
  EXPECT_EQ(narrow.GammaLut()[43], 1);
  EXPECT_EQ(narrow.GammaLut()[255], 3);
}

TEST(ColorManagerTest, CmykToBgr) {
  TColorManager manager;
  Describe(manager, {SchemeCMYK, 8, 4, SchemeBGR, 8, 3});
  manager.DstFlags = OptGamma;  // CMYK takes no gamma
  struct TCase {
    Bytes cmyk;
    Bytes bgr;
  };
  // Each colour is 255 − (ink + black − ink × black ÷ 255). For 50 with black 100 that is 255 −
  // (50 + 100 − 19) = 124. Subtracting the product keeps full ink with full black at 0 instead of
  // going negative.
  const std::vector<TCase> cases = {
      {{0, 0, 0, 0}, {255, 255, 255}},        // no ink
      {{255, 255, 255, 255}, {0, 0, 0}},      // full ink
      {{0, 128, 255, 0}, {0, 127, 255}},      // blue from yellow, green from magenta, red from cyan
      {{50, 50, 50, 100}, {124, 124, 124}},   // MulDiv16(50, 100, 255) = 19 truncated
      {{0, 0, 0, 255}, {0, 0, 0}},
  };
  for (const TCase& test : cases) EXPECT_EQ(Convert(manager, {test.cmyk}, 0xFF, 1, 3), test.bgr);
  // Planes, and a BGRA target whose fourth byte is left alone.
  Describe(manager, {SchemeCMYK, 8, 4, SchemeBGRA, 8, 4});
  EXPECT_EQ(Convert(manager, {{0}, {128}, {255}, {0}}, 0xFF, 1, 4), (Bytes{0, 127, 255, 0xEE}));
  // 16-bit samples are brought to 8 bits first.
  Describe(manager, {SchemeCMYK, 16, 4, SchemeBGR, 8, 3});
  manager.SrcFlags = OptSwap16;
  // 0x8000 is first truncated to 127 and then inverted to 128, one more than the 127 that the
  // 8-bit sample 128 gives above.
  EXPECT_EQ(Convert(manager, {{0, 0, 0x80, 0x00, 0xFF, 0xFF, 0, 0}}, 0xFF, 1, 3), (Bytes{0, 128, 255}));
}

// CIE L*a*b* (D50 white) to 8-bit sRGB in double precision, written from the CIE
// and sRGB definitions: the Bradford D50 -> D65 matrix as B. Lindbloom publishes it
// (for the whites 0.96422, 1, 0.82521 and 0.95047, 1, 1.08883), independently of
// the converter's own derivation, and the matrix of the sRGB standard.
// Returns blue, green, red.
std::array<int, 3> ReferenceLabToBgr(double lightness, double a, double b) {
  // Below these limits the cube is replaced by a straight line. The product kappa × epsilon is 8,
  // so L* up to 8 uses it: L* 4 gives Y = 4 ÷ 903.3 = 0.0044.
  constexpr double epsilon = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double fy = (lightness + 16) / 116;
  const double fx = fy + a / 500;
  const double fz = fy - b / 200;
  const double xr = std::pow(fx, 3) > epsilon ? std::pow(fx, 3) : (116 * fx - 16) / kappa;
  const double yr = lightness > kappa * epsilon ? std::pow(fy, 3) : lightness / kappa;
  const double zr = std::pow(fz, 3) > epsilon ? std::pow(fz, 3) : (116 * fz - 16) / kappa;
  const double d50[3] = {xr * 0.96422, yr, zr * 0.82521};
  const double bradford[3][3] = {{0.9555766, -0.0230393, 0.0631636},
                                 {-0.0282895, 1.0099416, 0.0210077},
                                 {0.0122982, -0.0204830, 1.3299098}};
  const double srgb[3][3] = {{3.2406, -1.5372, -0.4986},
                             {-0.9689, 1.8758, 0.0415},
                             {0.0557, -0.2040, 1.0570}};
  double d65[3], bgr[3];
  for (int row = 0; row < 3; ++row)
    d65[row] = bradford[row][0] * d50[0] + bradford[row][1] * d50[1] + bradford[row][2] * d50[2];
  for (int row = 0; row < 3; ++row) {
    double linear = srgb[row][0] * d65[0] + srgb[row][1] * d65[1] + srgb[row][2] * d65[2];
    // Clamping has to come before the encoding: colours outside sRGB give values below 0 or above
    // 1, which would leave the byte range.
    linear = std::clamp(linear, 0.0, 1.0);
    const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    // Row 0 of the matrix is red, so 2 − row stores red last and blue first.
    bgr[2 - row] = std::round(255 * encoded);
  }
  return {int(bgr[0]), int(bgr[1]), int(bgr[2])};
}

// Within one step of the expected blue, green, red bytes.
testing::AssertionResult NearBgr(const Bytes& actual, const std::array<int, 3>& expected) {
  for (std::size_t index = 0; index < 3; ++index)
    if (actual.size() < 3 || std::abs(int(actual[index]) - expected[index]) > 1)
      return testing::AssertionFailure() << "got " << int(actual[0]) << "," << int(actual[1]) << ","
                                         << int(actual[2]) << " expected " << expected[0] << "," << expected[1]
                                         << "," << expected[2];
  return testing::AssertionSuccess();
}

// A Lab colour stored as each reader stores it, with the values the samples
// actually hold after quantising.
struct TStoredLab {
  const char* layout;
  TConvertOptions flags;
  std::int32_t bits;
  Bytes interleaved;
  double lightness, a, b;
};

// Returns the same colour in four layouts. The lightness, a and b of each result are computed back
// from the rounded integers, so the reference later starts from what the converter really reads,
// not from the requested colour.
std::vector<TStoredLab> StoreLab(double lightness, double a, double b) {
  std::vector<TStoredLab> stored;
  // Rounds first, then limits the result to the range of the layout, so a value outside it
  // saturates instead of wrapping.
  const auto clampedRound = [](double value, double low, double high) {
    return std::lround(std::clamp(std::round(value), low, high));
  };
  {  // PSD 8-bit, ICC-style TIFF: L* over 0..255, a* and b* with 128 as zero.
    // For a* = 80.81 the sample is 208.81 rounded to 209, which stands for 209 − 128 = 81. L* 50.2
    // becomes 128 and reads back as 50.196.
    const long l = clampedRound(lightness * 2.55, 0, 255), sa = clampedRound(a + 128, 0, 255),
               sb = clampedRound(b + 128, 0, 255);
    stored.push_back({"8-bit offset", OptLabScaleL | OptLabOffsetAB, 8, Bytes{std::uint8_t(l), std::uint8_t(sa), std::uint8_t(sb)},
                      l / 2.55, sa - 128.0, sb - 128.0});
  }
  {  // TIFF CIELab 8-bit: a* and b* signed bytes.
    // Negative values are stored in two's complement: a* = −79.29 rounds to −79, and masking with
    // 0xFF gives the byte 177.
    const long l = clampedRound(lightness * 2.55, 0, 255), sa = clampedRound(a, -128, 127),
               sb = clampedRound(b, -128, 127);
    stored.push_back({"8-bit signed", OptLabScaleL, 8, Bytes{std::uint8_t(l), std::uint8_t(sa & 0xFF), std::uint8_t(sb & 0xFF)},
                      l / 2.55, double(sa), double(sb)});
  }
  {  // PSD 16-bit, big-endian: L* over 0..65535, a* and b* with 32768 as zero.
    // One step is 1/256 here, so a* = 80.81 becomes 53455 and reads back as 80.809, much closer
    // than the 8-bit layouts come.
    const long l = clampedRound(lightness * 655.35, 0, 65535), sa = clampedRound(a * 256 + 32768, 0, 65535),
               sb = clampedRound(b * 256 + 32768, 0, 65535);
    stored.push_back({"16-bit offset big-endian", OptLabScaleL | OptLabOffsetAB | OptSwap16, 16,
                      Bytes{std::uint8_t(l >> 8), std::uint8_t(l), std::uint8_t(sa >> 8), std::uint8_t(sa), std::uint8_t(sb >> 8), std::uint8_t(sb)},
                      l / 655.35, (sa - 32768) / 256.0, (sb - 32768) / 256.0});
  }
  {  // TIFF CIELab 16-bit, little-endian: a* and b* signed in 1/256 steps.
    // a* = −79.29 becomes −20298, or 0xB0B6 as 16 bits, and is stored as B6 B0. No swap bit is set
    // for this layout.
    const long l = clampedRound(lightness * 655.35, 0, 65535), sa = clampedRound(a * 256, -32768, 32767),
               sb = clampedRound(b * 256, -32768, 32767);
    const auto low = [](long v) { return std::uint8_t(v & 0xFF); };
    const auto high = [](long v) { return std::uint8_t((v >> 8) & 0xFF); };
    stored.push_back({"16-bit signed little-endian", OptLabScaleL, 16,
                      Bytes{low(l), high(l), low(sa), high(sa), low(sb), high(sb)}, l / 655.35, sa / 256.0,
                      sb / 256.0});
  }
  return stored;
}

// Converts the one stored pixel either as it is or cut into three planes of one sample each; both
// ways should give the same colour.
Bytes ConvertLab(const TStoredLab& stored, bool planar) {
  TColorManager manager;
  Describe(manager, {SchemeLab, stored.bits, 3, SchemeBGR, 8, 3});
  manager.SrcFlags = stored.flags;
  if (!planar) return Convert(manager, {stored.interleaved}, 0xFF, 1, 3);
  const std::size_t sampleBytes = std::size_t(stored.bits / 8);
  std::vector<Bytes> planes;
  // Plane 1 of a 16-bit layout takes bytes 2 and 3, so the two bytes of a sample stay together and
  // keep their order.
  for (std::size_t plane = 0; plane < 3; ++plane)
    planes.emplace_back(stored.interleaved.begin() + long(plane * sampleBytes),
                        stored.interleaved.begin() + long((plane + 1) * sampleBytes));
  return Convert(manager, planes, 0xFF, 1, 3);
}

TEST(ColorManagerTest, LabToBgrFollowsTheCieAndSrgbFormulas) {
  struct TCase {
    const char* name;
    double lightness, a, b;
    std::array<int, 3> bgr;  // blue, green, red; -1 where only the reference formula decides
    bool anchoredAt8Bits;    // the bytes survive rounding L*a*b* to 8-bit samples
  };
  // Anchors checked offline against Pillow's ImageCms (LittleCMS, Lab D50 to its
  // built-in sRGB profile): white 255, L* 50.2 grey 119, the sRGB primaries (at
  // 8 bits the rounded a*, b* samples move them a few steps, as LittleCMS shows).
  const std::vector<TCase> cases = {
      {"white", 100, 0, 0, {255, 255, 255}, true},
      {"black", 0, 0, 0, {0, 0, 0}, true},
      {"mid grey", 50.2, 0, 0, {119, 119, 119}, true},
      {"dark grey on the linear segment", 4, 0, 0, {-1, -1, -1}, false},
      {"sRGB red", 54.29, 80.81, 69.89, {0, 0, 255}, false},
      {"sRGB green", 87.82, -79.29, 80.99, {0, 255, 0}, false},
      {"sRGB blue", 29.57, 68.30, -112.03, {255, 0, 0}, false},
      {"skin", 65, 18, 18, {-1, -1, -1}, false},
      {"muted blue", 50, 20, -30, {-1, -1, -1}, false},
      {"out of gamut cyan clamps", 100, -127, -127, {255, 255, 0}, true},
      {"out of gamut red clamps", 40, 127, 127, {0, 0, 255}, true},
      {"below black clamps", 2, 40, -60, {-1, 0, -1}, true},
  };
  // Each colour runs through four layouts, interleaved and planar, which makes eight conversions,
  // and each is compared with the reference formula.
  for (const TCase& test : cases) {
    for (const TStoredLab& stored : StoreLab(test.lightness, test.a, test.b)) {
      const std::array<int, 3> reference = ReferenceLabToBgr(stored.lightness, stored.a, stored.b);
      for (bool planar : {false, true}) {
        const Bytes bgr = ConvertLab(stored, planar);
        EXPECT_TRUE(NearBgr(bgr, reference)) << test.name << ", " << stored.layout << (planar ? ", planes" : "");
        // The second check uses fixed bytes, so an error shared by the converter and the reference
        // formula would still show. It is limited to 16-bit layouts unless the colour survives
        // rounding to 8 bits, and −1 skips a byte.
        for (std::size_t index = 0; index < 3; ++index)
          if (test.bgr[index] >= 0 && (stored.bits == 16 || test.anchoredAt8Bits)) {
            EXPECT_NEAR(bgr[index], test.bgr[index], 1) << test.name << ", " << stored.layout << ", byte " << index;
          }
      }
    }
  }
}

TEST(ColorManagerTest, LabToBgrMatchesTheReferenceOverAGridOfStoredSamples) {
  // Every fifth L* sample and every ninth a*, b* sample, in one row of the PSD
  // layout and one of the signed TIFF layout.
  for (const TConvertOptions flags : {TConvertOptions(OptLabScaleL | OptLabOffsetAB), OptLabScaleL}) {
    Bytes row;
    for (int l = 0; l < 256; l += 5)
      for (int a = 0; a < 256; a += 9)
        for (int b = 0; b < 256; b += 9) row.insert(row.end(), {std::uint8_t(l), std::uint8_t(a), std::uint8_t(b)});
    // 52 lightness values × 29 × 29 give 43732 pixels, all converted in one call, so an error in
    // stepping from pixel to pixel would show as well.
    const std::int32_t count = std::int32_t(row.size() / 3);
    TColorManager manager;
    Describe(manager, {SchemeLab, 8, 3, SchemeBGR, 8, 3});
    manager.SrcFlags = flags;
    const Bytes bgr = Convert(manager, {row}, 0xFF, count, row.size());
    int misses = 0;
    // Stops after five mismatches, so a broken formula does not print thousands of failures.
    for (std::int32_t pixel = 0; pixel < count && misses < 5; ++pixel) {
      const std::uint8_t* lab = &row[std::size_t(pixel) * 3];
      const bool offset = (flags & OptLabOffsetAB) != 0;
      // The sample byte 144 means 144 − 128 = 16 with the offset, but −112 when read as a signed
      // byte.
      const double a = offset ? lab[1] - 128.0 : double(std::int8_t(lab[1]));
      const double b = offset ? lab[2] - 128.0 : double(std::int8_t(lab[2]));
      const Bytes actual(bgr.begin() + pixel * 3, bgr.begin() + pixel * 3 + 3);
      const testing::AssertionResult near = NearBgr(actual, ReferenceLabToBgr(lab[0] / 2.55, a, b));
      if (!near) ++misses;
      EXPECT_TRUE(near) << "samples " << int(lab[0]) << "," << int(lab[1]) << "," << int(lab[2]);
    }
  }
}

TEST(ColorManagerTest, LabToBgrKeepsTheMaskAndAlphaTargetRules) {
  // Interleaved PSD-style samples: white, black, mid grey; the mask 0xA0 takes
  // positions 0 and 2, reading the first two source pixels.
  TColorManager manager;
  // Three source bytes per pixel go into four target bytes. The Lab source has no alpha to give,
  // so the fourth byte must keep its 0xEE.
  Describe(manager, {SchemeLab, 8, 3, SchemeBGRA, 8, 4});
  manager.SrcFlags = OptLabScaleL | OptLabOffsetAB;
  const Bytes row = {255, 128, 128, 0, 128, 128, 128, 128, 128};
  EXPECT_EQ(Convert(manager, {row}, 0xFF, 3, 12),
            (Bytes{255, 255, 255, 0xEE, 0, 0, 0, 0xEE, 119, 119, 119, 0xEE}));
  // Position 2 receives black, the second source pixel, and not the grey third one. Position 1 is
  // skipped in the target but uses up no source pixel.
  EXPECT_EQ(Convert(manager, {row}, 0xA0, 3, 12),
            (Bytes{255, 255, 255, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0xEE}));
}

TEST(ColorManagerTest, YccToBgr) {
  struct TCase {
    Bytes ycc;
    Bytes bgr;
  };
  // In the first row both chroma samples are at their neutral values, 156 and 137, so only the
  // luminance counts: 100 becomes 135.84. The result 136 shows rounding, where the MulDiv16
  // conversions truncate.
  const std::vector<TCase> cases = {
      {{100, 156, 137}, {136, 136, 136}},  // 135.84 all round
      {{100, 200, 100}, {233, 151, 68}},   // 233.43, 151.21, 68.44
      {{255, 255, 255}, {255, 194, 255}},  // clamped above
      {{0, 0, 0}, {0, 194, 0}},            // clamped below
      {{50, 130, 180}, {10, 39, 146}},
  };
  TColorManager manager;
  Describe(manager, {SchemeYCC, 8, 3, SchemeBGR, 8, 3});
  // With gamma applied the neutral 136 would come out brighter, so the expected bytes also show
  // that the flag is ignored.
  manager.DstFlags = OptGamma;  // YCC takes no gamma
  for (const TCase& test : cases) EXPECT_EQ(Convert(manager, {test.ycc}, 0xFF, 1, 3), test.bgr);
}

TEST(ColorManagerTest, ColorPaletteLayouts) {
  struct TCase {
    const char* name;
    TPaletteLayout layout;
    std::vector<Bytes> tables;
    TConvertOptions srcFlags;
  };
  // Two entries: (1, 2, 3) and (254, 18, 0) in every layout.
  const std::vector<TCase> cases = {
      {"RGB8", PalRGB8, {{1, 2, 3, 254, 18, 0}}, 0},
      {"RGBX8", PalRGBX8, {{1, 2, 3, 99, 254, 18, 0, 99}}, 0},
      {"Planar8", PalPlanar8, {{1, 254}, {2, 18}, {3, 0}}, 0},
      {"RGB16", PalRGB16, {{0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFF, 0xFE, 0x12, 0x34, 0x00, 0x00}}, OptSwap16},
      {"RGBX16", PalRGBX16,
       {{0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 9, 9, 0xFF, 0xFE, 0x12, 0x34, 0x00, 0x00, 9, 9}}, OptSwap16},
      {"Planar16", PalPlanar16, {{0x01, 0x01, 0xFF, 0xFE}, {0x02, 0x02, 0x12, 0x34}, {0x03, 0x03, 0x00, 0x00}},
       OptSwap16},
      // Little-endian 16-bit values without the swap.
      {"RGB16 little-endian", PalRGB16, {{0x01, 0x01, 0x02, 0x02, 0x03, 0x03, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x00}}, 0},
  };
  for (const TCase& test : cases) {
    TColorManager manager;
    manager.SrcFlags = test.srcFlags;
    std::vector<const std::uint8_t*> sources;
    // These pointers refer to the case's own tables and stay valid while the cases vector exists.
    for (const Bytes& table : test.tables) sources.push_back(table.data());
    const TPalette palette = manager.BuildColorPalette(sources, test.layout, 2);
    // ASSERT stops the test here, since the checks below would index past the end of a shorter
    // palette.
    ASSERT_EQ(palette.size(), 2u) << test.name;
    EXPECT_EQ(palette[0].red, 1) << test.name;
    EXPECT_EQ(palette[0].green, 2) << test.name;
    EXPECT_EQ(palette[0].blue, 3) << test.name;
    EXPECT_EQ(palette[1].red, 254) << test.name;
    EXPECT_EQ(palette[1].green, 18) << test.name;
    EXPECT_EQ(palette[1].blue, 0) << test.name;
  }
}

TEST(ColorManagerTest, ColorPaletteSizeGammaAndRemap) {
  Bytes table(300 * 3);
  // Entry i holds i in all three components, so a result tells directly which entry it came from.
  for (std::size_t index = 0; index < table.size(); ++index) table[index] = std::uint8_t(index / 3);
  TColorManager manager;
  manager.SetSrcSampleCount(1);
  manager.SetDstSampleCount(1);
  // A palette has at most 256 entries even when more are offered, and a negative count gives an
  // empty one.
  EXPECT_EQ(manager.BuildColorPalette({table.data()}, PalRGB8, 300).size(), 256u);
  EXPECT_EQ(manager.BuildColorPalette({table.data()}, PalRGB8, -4).size(), 0u);

  manager.DstFlags = OptGamma;
  EXPECT_EQ(manager.BuildColorPalette({table.data()}, PalRGB8, 100)[64].red, 136);

  // A 2-bit image in a 4-bit bitmap finds its four colours at 0, 5, 10 and 15.
  manager.DstFlags = 0;
  manager.SetSrcSampleBits(2);
  manager.SetDstSampleBits(4);
  const Bytes four = {10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42};
  const TPalette remapped = manager.BuildColorPalette({four.data()}, PalRGB8, 4);
  ASSERT_EQ(remapped.size(), 16u);
  // Entry i takes source entry i × 3 ÷ 15, truncated, so 4 still gives 0 and 5 gives 1. This
  // matches the pixel conversion, which turns the 2-bit samples 0 to 3 into 0, 5, 10 and 15.
  const int expectedSource[16] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3};
  for (int index = 0; index < 16; ++index)
    EXPECT_EQ(remapped[index].red, four[expectedSource[index] * 3]) << index;
  EXPECT_EQ(remapped[5].green, 21);
  EXPECT_EQ(remapped[15].blue, 42);

  // A wider source in a narrower target: entry i takes entry i × s ÷ t.
  manager.SetSrcSampleBits(8);
  manager.SetDstSampleBits(4);
  // Entry i takes source entry i × 255 ÷ 15 = 17 × i, and that entry holds its own index as its
  // colour.
  const TPalette narrowed = manager.BuildColorPalette({table.data()}, PalRGB8, 256);
  ASSERT_EQ(narrowed.size(), 16u);
  for (int index = 0; index < 16; ++index) EXPECT_EQ(narrowed[index].red, index * 17) << index;

  // Entries the table does not have stay black.
  manager.SetSrcSampleBits(4);
  manager.SetDstSampleBits(8);
  // The palette is sized by the 8-bit target, not by the four entries given, so a pixel value of
  // the target always finds an entry.
  const TPalette widened = manager.BuildColorPalette({four.data()}, PalRGB8, 4);
  ASSERT_EQ(widened.size(), 256u);
  EXPECT_EQ(widened[17].red, 20);  // 17 × 15 ÷ 255 = 1
  EXPECT_EQ(widened[255].red, 0);  // entry 15 was never given
}

TEST(ColorManagerTest, GrayPalettes) {
  TColorManager manager;
  manager.SetDstSampleCount(1);
  manager.SetDstSampleBits(4);
  // The levels are spread over the full range: 16 entries lie 255 ÷ 15 = 17 apart, so the last one
  // is exactly white.
  TPalette palette = manager.BuildGrayPalette(false);
  ASSERT_EQ(palette.size(), 16u);
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(palette[index].red, index * 17);
    EXPECT_EQ(palette[index].green, index * 17);
    EXPECT_EQ(palette[index].blue, index * 17);
  }
  // The argument reverses the ramp, for images in which 0 means white.
  palette = manager.BuildGrayPalette(true);
  EXPECT_EQ(palette[0].red, 255);
  EXPECT_EQ(palette[15].red, 0);

  manager.SetDstSampleBits(1);
  palette = manager.BuildGrayPalette(false);
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_EQ(palette[1].green, 255);

  manager.SetDstSampleBits(16);  // k is at most 8
  manager.DstFlags = OptGamma;
  palette = manager.BuildGrayPalette(false);
  ASSERT_EQ(palette.size(), 256u);
  // The grey level 64 passes through the same gamma table as pixel samples do and becomes 136.
  EXPECT_EQ(palette[64].blue, 136);
}

TEST(ColorManagerTest, TargetsAreNeverWrittenPastTheirPixels) {
  // Every description the readers use, converting a full row into a target of
  // exactly count pixels of its bitmap format (the sanitizer build checks bounds).
  const std::vector<TDescription> descriptions = {
      {SchemeIndexed, 1, 1, SchemeIndexed, 1, 1},  {SchemeIndexed, 2, 1, SchemeIndexed, 4, 1},
      {SchemeIndexed, 4, 1, SchemeIndexed, 4, 1},  {SchemeIndexed, 8, 1, SchemeIndexed, 8, 1},
      {SchemeIndexed, 16, 1, SchemeIndexed, 8, 1}, {SchemeGrayAlpha, 8, 1, SchemeIndexed, 8, 1},
      {SchemeGrayAlpha, 16, 1, SchemeIndexed, 8, 1}, {SchemeRGB, 8, 3, SchemeBGR, 8, 3},
      {SchemeRGB, 16, 3, SchemeBGR, 8, 3},         {SchemeRGBA, 8, 4, SchemeBGRA, 8, 4},
      {SchemeRGBA, 16, 4, SchemeBGRA, 8, 4},       {SchemeBGR, 8, 3, SchemeRGB, 8, 3},
      {SchemeCMYK, 8, 4, SchemeBGR, 8, 3},         {SchemeCMYK, 16, 4, SchemeBGR, 8, 3},
      {SchemeLab, 8, 3, SchemeBGR, 8, 3},          {SchemeYCC, 8, 3, SchemeBGR, 8, 3},
      {SchemeLab, 16, 3, SchemeBGR, 8, 3},
  };
  for (const TDescription& description : descriptions) {
    // The counts lie around a byte and mask boundary of 8 pixels, and 33 runs through four full
    // mask periods plus one pixel.
    for (std::int32_t count : {1, 7, 8, 9, 33}) {
      for (std::uint8_t mask : {std::uint8_t(0xFF), std::uint8_t(0x80), std::uint8_t(0x55)}) {
        TColorManager manager;
        Describe(manager, description);
        // Grey with alpha is described with count 1 but stores two samples per pixel, so the
        // description alone would make the source row half as long as it must be.
        const std::int32_t sourceSamples = description.srcScheme == SchemeGrayAlpha ? 2
                                      : description.srcScheme == SchemeIndexed ? 1
                                                                               : description.srcCount;
        // Rounds up to whole bytes, so 9 pixels of 1 bit get 2 bytes. The row is sized for all
        // positions, which also covers the sparse masks, since they read fewer pixels.
        const std::size_t sourceBytes = (std::size_t(count) * sourceSamples * description.srcBits + 7) / 8;
        const std::size_t targetBytes =
            (std::size_t(count) * BitsPerPixel(manager.PixelFormatFor()) + 7) / 8;
        // The guard belongs to the same allocation as the row, so a write just past the row
        // changes a 0xEE byte and is found even without a sanitizer. Eight bytes are two pixels of
        // the widest format used here.
        const std::size_t guardBytes = 8;
        const Bytes target =
            Convert(manager, {Bytes(sourceBytes, 0x5A)}, mask, count, targetBytes + guardBytes);
        EXPECT_EQ(Bytes(target.end() - guardBytes, target.end()), Bytes(guardBytes, 0xEE))
            << int(description.srcScheme) << " " << description.srcBits << " bits, " << count
            << " pixels, mask " << int(mask);
      }
    }
  }
}

}  // namespace
