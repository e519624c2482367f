// The samples a lossless still stores: the layout chosen from the bitmap, the
// rows packed in place or expanded, and deep samples taken only when they
// narrow to the very pixels of the bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/deep_samples.h"
#include "graphics/still_samples.h"

namespace {

std::uint8_t HighByte(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }

TPalette GreyRamp() {
  TPalette palette(256);
  for (int level = 0; level < 256; ++level)
    palette[level] = {std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)};
  return palette;
}

// A 5 x 3 picture (rows padded in every format) whose pixel (x, y) has value 20 * y + x.
void Fill(TBitmap& bitmap, TPixelFormat format, TPalette palette = {}) {
  bitmap.SetPixelFormat(format);
  if (!palette.empty()) bitmap.SetPalette(std::move(palette));
  bitmap.SetSize(5, 3);
  const int bytes = format == TPixelFormat::pf8bit ? 1 : format == TPixelFormat::pf24bit ? 3 : 4;
  for (int y = 0; y < 3; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < 5; ++x)
      for (int byte = 0; byte < bytes; ++byte) row[x * bytes + byte] = std::uint8_t(20 * y + x + 100 * byte);
  }
}

struct TLayoutCase {
  const char* name;
  TPixelFormat format;
  bool greyPalette;
  int samplesPerPixel;
  const char* photometric;
};

class StillSampleLayout : public testing::TestWithParam<TLayoutCase> {};

// Every pixel comes out as red, green, blue (or its grey level), rows packed.
TEST_P(StillSampleLayout, PacksEachPixelsSamples) {
  const TLayoutCase& row = GetParam();
  TPalette palette;
  if (row.format == TPixelFormat::pf8bit) {
    palette = GreyRamp();
    if (!row.greyPalette)
      for (int index = 0; index < 256; ++index) palette[index].blue = std::uint8_t(255 - index);
  }
  TBitmap bitmap;
  Fill(bitmap, row.format, palette);
  TBitmap reference;
  reference.Assign(bitmap);
  reference.SetPixelFormat(TPixelFormat::pf24bit);
  const TStillSamples samples(std::move(bitmap));
  EXPECT_TRUE(bitmap.Empty());
  ASSERT_EQ(samples.SamplesPerPixel(), row.samplesPerPixel);
  EXPECT_STREQ(samples.PhotometricInterpretation(), row.photometric);
  EXPECT_EQ(samples.BitsAllocated(), 8);
  ASSERT_EQ(samples.Size(), std::size_t(5 * 3 * row.samplesPerPixel));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* bgr = reference.ScanLine(y) + 3 * x;
      const std::uint8_t* got = samples.Data() + (y * 5 + x) * row.samplesPerPixel;
      if (row.samplesPerPixel == 1) {
        EXPECT_EQ(got[0], bgr[0]) << x << "," << y;
      } else {
        EXPECT_EQ(got[0], bgr[2]) << x << "," << y;
        EXPECT_EQ(got[1], bgr[1]) << x << "," << y;
        EXPECT_EQ(got[2], bgr[0]) << x << "," << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, StillSampleLayout,
                         testing::Values(TLayoutCase{"Rgb24", TPixelFormat::pf24bit, false, 3, "RGB"},
                                         TLayoutCase{"Rgb32", TPixelFormat::pf32bit, false, 3, "RGB"},
                                         TLayoutCase{"Grey8", TPixelFormat::pf8bit, true, 1, "MONOCHROME2"},
                                         TLayoutCase{"Palette8", TPixelFormat::pf8bit, false, 3, "RGB"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TDeepCase {
  const char* name;
  int changedSample;  // index of a deep sample made to disagree; -1 for none
  bool kept;
};

class DeepStillSamples : public testing::TestWithParam<TDeepCase> {};

// Deep samples are stored only when each narrows to the bitmap's own sample; a
// single disagreeing sample (a mend the reader made in 8 bits) keeps the 8-bit pixels.
TEST_P(DeepStillSamples, TakenOnlyWhenTheyAgreeWithThePixels) {
  const TDeepCase& row = GetParam();
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit);
  auto deep = MakeDeepSamples(5, 3, 3, 16, &HighByte);
  std::vector<std::uint16_t> expected;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint8_t* bgr = bitmap.ScanLine(y) + 3 * x;
      for (int sample = 0; sample < 3; ++sample) {
        const auto value = std::uint16_t(bgr[2 - sample] << 8 | (x * 7 + y * 3 + sample));
        deep->Row(y)[x * 3 + sample] = value;
        expected.push_back(value);
      }
    }
  }
  if (row.changedSample >= 0) deep->samples[row.changedSample] ^= 0x0100;
  bitmap.SetDeepSamples(deep);
  const TStillSamples samples(std::move(bitmap));
  EXPECT_EQ(samples.DeepSamplesDropped(), !row.kept);
  if (!row.kept) {
    EXPECT_EQ(samples.BitsAllocated(), 8);
    EXPECT_EQ(samples.Size(), 45u);
    return;
  }
  EXPECT_EQ(samples.BitsAllocated(), 16);
  EXPECT_EQ(samples.BitsStored(), 16);
  ASSERT_EQ(samples.Size(), 90u);
  std::vector<std::uint16_t> stored(45);
  std::memcpy(stored.data(), samples.Data(), 90);
  EXPECT_EQ(stored, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeepStillSamples,
                         testing::Values(TDeepCase{"Agreeing", -1, true}, TDeepCase{"FirstDisagrees", 0, false},
                                         TDeepCase{"LastDisagrees", 44, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A change of size drops what the reader kept: it no longer stands for the pixels.
TEST(DeepStillSamples, ResizedBitmapLosesThem) {
  TBitmap bitmap;
  Fill(bitmap, TPixelFormat::pf24bit);
  bitmap.SetDeepSamples(MakeDeepSamples(5, 3, 3, 16, &HighByte));
  bitmap.SetSize(3, 5);
  EXPECT_EQ(bitmap.DeepSamples(), nullptr);
}

}  // namespace
