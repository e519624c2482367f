/*
 * Keeps 16-bit PNG samples at full depth: PngDeepSamplesFor makes the store or returns null when
 * none applies, and KeepPngDeepRow fills it row by row, placing pixels that may lie several
 * columns apart.
 */
#include "image/png_deep_rows.h"

#include "image/color_manager.h"

namespace {

enum : std::uint8_t { ColorGray = 0, ColorRGB = 2, ColorGrayAlpha = 4, ColorRGBAlpha = 6 };

}  // namespace

std::shared_ptr<TDeepSamples> PngDeepSamplesFor(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                                                std::uint8_t bitDepth) {
  if (!DeepSamplesWanted() || bitDepth != 16) return nullptr;
  int samples = 0;
  // Alpha is not kept, so types 4 and 6 count as 1 and 3 samples.
  if (colorType == ColorGray || colorType == ColorGrayAlpha) samples = 1;
  if (colorType == ColorRGB || colorType == ColorRGBAlpha) samples = 3;
  if (samples == 0) return nullptr;
  return MakeDeepSamples(static_cast<int>(width), static_cast<int>(height), samples, 16, &Scale16);
}

void KeepPngDeepRow(TDeepSamples& deep, const std::uint8_t* row, int channels, std::uint32_t y,
                    std::uint32_t startColumn, std::uint32_t columnStep, std::size_t pixels) {
  if (static_cast<int>(y) >= deep.height) return;
  std::uint16_t* target = deep.Row(static_cast<int>(y));
  const int kept = deep.samplesPerPixel;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    // With startColumn 4 and columnStep 8, pixels 0, 1 and 2 land in columns 4, 12 and 20.
    const std::size_t column = startColumn + pixel * columnStep;
    if (column >= static_cast<std::size_t>(deep.width)) break;
    // Steps by the file's channels, not by kept: with 4 channels pixel 1 starts at byte 8, and its
    // alpha is passed over.
    const std::uint8_t* sample = row + pixel * channels * 2;
    std::uint16_t* out = target + column * kept;
    for (int channel = 0; channel < kept; ++channel, sample += 2)
      out[channel] = static_cast<std::uint16_t>((sample[0] << 8) | sample[1]);
  }
}
