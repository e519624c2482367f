#include "image/tiff_deep_rows.h"

#include "image/color_manager.h"
#include "image/tiff_layout.h"

namespace TiffReader {

std::shared_ptr<TDeepSamples> TiffDeepSamplesFor(const TTiffLayout& layout) {
  if (!DeepSamplesWanted() || layout.bitsPerSample != 16 || layout.sampleFormat != SampleUnsigned ||
      layout.associatedAlpha || layout.Jpeg())
    return nullptr;
  int samples = 0;
  if (layout.photometric == BlackIsZero && layout.usedSamples == 1) samples = 1;
  if (layout.photometric == PhotometricRGB && layout.usedSamples == 3) samples = 3;
  if (samples == 0) return nullptr;
  return MakeDeepSamples(static_cast<int>(layout.width), static_cast<int>(layout.height), samples, 16, &Scale16);
}

void KeepTiffDeepRow(TDeepSamples& deep, const TTiffLayout& layout, const std::uint8_t* const* sources,
                     std::uint32_t sourceCount, std::uint32_t y) {
  if (static_cast<int>(y) >= deep.height) return;
  const int kept = deep.samplesPerPixel;
  // Contiguous pixels hold every kept sample in one source; separate planes one each.
  const bool separate = sourceCount > 1;
  if (separate && static_cast<int>(sourceCount) < kept) return;
  const bool big = layout.bigEndian;
  std::uint16_t* target = deep.Row(static_cast<int>(y));
  for (int x = 0; x < deep.width; ++x) {
    for (int sample = 0; sample < kept; ++sample) {
      const std::uint8_t* at = separate ? sources[sample] + 2 * static_cast<std::size_t>(x)
                                        : sources[0] + 2 * (static_cast<std::size_t>(x) * kept + sample);
      target[static_cast<std::size_t>(x) * kept + sample] =
          big ? static_cast<std::uint16_t>(at[0] << 8 | at[1]) : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
    }
  }
}

}  // namespace TiffReader
