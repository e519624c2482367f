// Builders of PNG files for the reader tests (chunks, filtered and deflated rows,
// Adam7 passes) and Pillow as the independent reader they are compared with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/pillow_reference.h"
#include "graphics/palette.h"

class TBitmap;

namespace png_testing {

enum : std::uint8_t { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, RgbAlpha = 6 };

int SamplesOf(int colorType);

// Picture content as sample values, row by row, SamplesOf(colorType) per pixel.
struct TPngImage {
  int width = 1;
  int height = 1;
  int depth = 8;
  int colorType = Rgb;
  bool interlaced = false;
  std::vector<std::uint16_t> samples;

  std::uint16_t Sample(int x, int y, int sample) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * SamplesOf(colorType) + sample];
  }
};

// Deterministic content with gradients and noise; every value fits the depth.
TPngImage MakeImage(int width, int height, int depth, int colorType, bool interlaced, std::uint32_t seed);

// One chunk: length, type, data and the CRC-32 of type and data.
std::vector<std::uint8_t> Chunk(const std::string& type, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> HeaderData(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                                     int interlace, int compression = 0);

// The scanlines of the picture (all seven passes when interlaced), each preceded
// by its filter byte: filter = -1 cycles through the five filters row by row.
std::vector<std::uint8_t> FilteredScanlines(const TPngImage& image, int filter = -1);
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int level = 6);

struct TPngFile {
  std::vector<std::uint8_t> beforeData;  // whole chunks between IHDR and the first IDAT
  std::vector<std::uint8_t> afterData;   // whole chunks between the last IDAT and IEND
  std::size_t idatSize = 0;              // 0: one IDAT chunk; else chunks of this size
};

// Signature, IHDR, the extra chunks, the compressed scanlines, IEND.
std::vector<std::uint8_t> BuildPng(const TPngImage& image, const TPngFile& layout = {});
// The same around compressed bytes given as they are.
std::vector<std::uint8_t> BuildPngWithData(const TPngImage& image, const std::vector<std::uint8_t>& compressed,
                                           const TPngFile& layout = {});

// A PLTE chunk's data of `count` colours; entry i is distinct for every i.
std::vector<std::uint8_t> PaletteData(int count, std::uint32_t seed);

// The colour the reader should give a pixel: components brought to 8 bits as
// v × 255 ÷ largest, truncated; palette pictures look the index up.
struct TRgb {
  std::uint8_t red, green, blue;
  bool operator==(const TRgb&) const = default;
};
TRgb ExpectedColor(const TPngImage& image, const std::vector<std::uint8_t>& paletteData, int x, int y);

// The colour of a bitmap pixel in any of the formats the reader produces.
TRgb PixelColor(const TBitmap& bitmap, int x, int y);

// Pillow brings 16-bit grey samples to 8 bits by the same rule as ExpectedColor.
using pillow_testing::DecodeWithPillow;
using pillow_testing::TPillowImage;

}  // namespace png_testing
