/*
 * Sets up a 16-bit sample block for grey or RGB pictures, then fills it a row at a time, weaving
 * the separate channel planes into pixel order.
 */
#include "image/psd_deep_rows.h"

#include <cstddef>

#include "image/color_manager.h"

namespace {

enum : std::uint16_t { ModeGrayscale = 1, ModeRGB = 3 };

}  // namespace

std::shared_ptr<TDeepSamples> PsdDeepSamplesFor(std::uint32_t width, std::uint32_t height, std::uint16_t depth,
                                                std::uint16_t mode, std::uint16_t channels) {
  if (!DeepSamplesWanted() || depth != 16 || (mode != ModeGrayscale && mode != ModeRGB)) return nullptr;
  const int samples = mode == ModeRGB ? 3 : 1;
  // The block's sample count decides how many plane pointers KeepPsdDeepRow reads, so each needs a
  // channel behind it.
  if (channels < samples) return nullptr;
  return MakeDeepSamples(static_cast<int>(width), static_cast<int>(height), samples, 16, &Scale16);
}

void KeepPsdDeepRow(TDeepSamples& deep, const std::uint8_t* const* planeRows, std::uint32_t y) {
  if (static_cast<int>(y) >= deep.height) return;
  const int kept = deep.samplesPerPixel;
  std::uint16_t* target = deep.Row(static_cast<int>(y));
  for (int sample = 0; sample < kept; ++sample) {
    const std::uint8_t* at = planeRows[sample];
    // With three samples, green of pixel 2 lands at 2 * 3 + 1 = 7; bytes 0x12, 0x34 give 0x1234.
    for (int x = 0; x < deep.width; ++x, at += 2)
      target[static_cast<std::size_t>(x) * kept + sample] = static_cast<std::uint16_t>(at[0] << 8 | at[1]);
  }
}
