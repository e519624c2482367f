// The deep samples the TIFF reader keeps beside its 8-bit bitmap when a run
// asks for them: packed samples of 9 to 15 bits, contiguous or in separate
// planes, and RGB with unassociated alpha, each kept as stored; min-is-white
// and 8-bit pictures keep none.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/deep_samples.h"
#include "image/reader_test_support.h"
#include "image/tiff_reader.h"
#include "image/tiff_test_file.h"

namespace {

using namespace tiff_testing;
using reader_testing::Load;

struct TDeepCase {
  std::string name;
  TTiffFile file;
  int bitsStored;
  std::vector<std::uint16_t> samples;  // the kept samples of the 2 x 1 picture, in order
};

TTiffFile Planar(TTiffFile file, std::vector<std::vector<std::uint8_t>> planes) {
  file.Set(284, Short, {2});
  file.strips = std::move(planes);
  return file;
}

std::vector<TDeepCase> DeepCases() {
  return {
      // 0xFFF, 0x800 packed from the most significant bit.
      {"grey12", Picture(2, 1, 12, 1, 1, {0xFF, 0xF8, 0x00}), 12, {0xFFF, 0x800}},
      // 0x3FF, 0x001 in 10 bits: 1111111111 0000000001.
      {"grey10", Picture(2, 1, 10, 1, 1, {0xFF, 0xC0, 0x10}), 10, {0x3FF, 0x001}},
      {"rgb12_contiguous", Picture(2, 1, 12, 3, 2, {0xFF, 0xF1, 0x23, 0x00, 0x08, 0x00, 0x45, 0x60, 0x01}), 12,
       {0xFFF, 0x123, 0x000, 0x800, 0x456, 0x001}},
      {"rgb12_planar",
       Planar(Picture(2, 1, 12, 3, 2, {}), {{0xFF, 0xF8, 0x00}, {0x12, 0x34, 0x56}, {0x00, 0x00, 0x01}}), 12,
       {0xFFF, 0x123, 0x000, 0x800, 0x456, 0x001}},
      // Unassociated alpha (ExtraSamples 2) after the colour is not kept.
      {"rgba12_contiguous",
       Picture(2, 1, 12, 4, 2, {0xFF, 0xF1, 0x23, 0x00, 0x07, 0x77, 0x80, 0x04, 0x56, 0x00, 0x1A, 0xAA})
           .Set(338, Short, {2}),
       12,
       {0xFFF, 0x123, 0x000, 0x800, 0x456, 0x001}},
      {"rgba16_little_endian",
       Picture(2, 1, 16, 4, 2, {0xFF, 0xFF, 0x34, 0x12, 0, 0, 0x77, 0x77, 0, 0x80, 0x56, 0x04, 1, 0, 0xAA, 0xAA})
           .Set(338, Short, {2}),
       16,
       {0xFFFF, 0x1234, 0x0000, 0x8000, 0x0456, 0x0001}},
  };
}

class TiffDeepRows : public testing::TestWithParam<TDeepCase> {
 protected:
  void SetUp() override { SetDeepSamplesWanted(true); }
  void TearDown() override { SetDeepSamplesWanted(false); }
};

TEST_P(TiffDeepRows, KeepTheStoredSamples) {
  const TDeepCase& row = GetParam();
  TTIFFGraphic graphic;
  Load(graphic, row.file.Build());
  const std::shared_ptr<TDeepSamples>& deep = graphic.DeepSamples();
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->bitsStored, row.bitsStored);
  ASSERT_EQ(std::size_t(deep->width) * deep->height * deep->samplesPerPixel, row.samples.size());
  EXPECT_EQ(std::vector<std::uint16_t>(deep->samples.get(), deep->samples.get() + row.samples.size()), row.samples);
  // The reader's narrowing gives the bitmap's own 8-bit pixel.
  const std::uint8_t* pixel = graphic.ScanLine(0);
  if (deep->samplesPerPixel == 3) {
    EXPECT_EQ(pixel[2], deep->narrow(row.samples[0]));
    EXPECT_EQ(pixel[1], deep->narrow(row.samples[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TiffDeepRows, testing::ValuesIn(DeepCases()),
                         [](const testing::TestParamInfo<TDeepCase>& info) { return info.param.name; });

TEST(TiffDeepRowsNone, MinIsWhiteAndEightBitPicturesKeepNone) {
  SetDeepSamplesWanted(true);
  TTIFFGraphic minIsWhite, eightBit;
  Load(minIsWhite, Picture(2, 1, 12, 1, 0, {0xFF, 0xF8, 0x00}).Build());
  Load(eightBit, Picture(2, 1, 8, 1, 1, {0xFF, 0x80}).Build());
  SetDeepSamplesWanted(false);
  EXPECT_EQ(minIsWhite.DeepSamples(), nullptr);
  EXPECT_EQ(eightBit.DeepSamples(), nullptr);
}

}  // namespace
