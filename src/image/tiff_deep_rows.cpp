/*
 * Keeps a TIFF picture's samples at their stored depth, next to the 8-bit pixels.
 * TiffDeepSamplesFor decides from the layout whether a block is made and how many samples a pixel
 * it holds. The two row functions then fill that block one row at a time: KeepTiffDeepRow from
 * 16-bit samples, KeepTiffPackedDeepRow from bit-packed ones. Both take the sample count from the
 * block, so extra samples are stepped over.
 */
#include "image/tiff_deep_rows.h"

#include "image/color_manager.h"
#include "image/tiff_deep_samples.h"
#include "image/tiff_layout.h"

namespace TiffReader {

namespace {

// The reader's own narrowing of a packed sample of Bits bits to 8, as the rows
// are widened for the bitmap.
template <std::uint32_t Bits>
std::uint8_t NarrowPacked(std::uint16_t value) {
  // The depth is a template argument because the function pointer passes only the value. At 10
  // bits, 512 becomes (512 * 255 + 511) / 1023 = 128.
  return ScaleInteger(value, Bits);
}

using TNarrowing = std::uint8_t (*)(std::uint16_t);
// Indexed by depth less 9, so the order must stay ascending without gaps.
constexpr TNarrowing PackedNarrowing[] = {&NarrowPacked<9>,  &NarrowPacked<10>, &NarrowPacked<11>, &NarrowPacked<12>,
                                          &NarrowPacked<13>, &NarrowPacked<14>, &NarrowPacked<15>};

}  // namespace

std::shared_ptr<TDeepSamples> TiffDeepSamplesFor(const TTiffLayout& layout) {
  const std::uint32_t bits = layout.bitsPerSample;
  if (!DeepSamplesWanted() || bits < 9 || bits > 16 || layout.sampleFormat != SampleUnsigned ||
      layout.associatedAlpha || layout.Jpeg())
    return nullptr;
  // Stays 0 for a photometric and sample count that match neither case below, which means no
  // block.
  int samples = 0;
  if (layout.photometric == BlackIsZero && layout.usedSamples == 1) samples = 1;
  // RGB with unassociated alpha keeps its colour; the alpha is dropped as in 8 bits.
  if (layout.photometric == PhotometricRGB && (layout.usedSamples == 3 || layout.usedSamples == 4)) samples = 3;
  if (samples == 0) return nullptr;
  // The test for 16 comes first, which keeps the table index within 0 to 6.
  return MakeDeepSamples(static_cast<int>(layout.width), static_cast<int>(layout.height), samples,
                         static_cast<int>(bits), bits == 16 ? &Scale16 : PackedNarrowing[bits - 9]);
}

void KeepTiffDeepRow(TDeepSamples& deep, const TTiffLayout& layout, const std::uint8_t* const* sources,
                     std::uint32_t sourceCount, std::uint32_t y) {
  if (static_cast<int>(y) >= deep.height) return;
  const int kept = deep.samplesPerPixel;
  // Contiguous pixels hold every used sample in one source (alpha after the
  // colour); separate planes one each.
  const bool separate = sourceCount > 1;
  // With fewer planes than kept samples the loop would index past sources, so the row is left
  // unwritten.
  if (separate && static_cast<int>(sourceCount) < kept) return;
  const bool big = layout.bigEndian;
  std::uint16_t* target = deep.Row(static_cast<int>(y));
  for (int x = 0; x < deep.width; ++x) {
    for (int sample = 0; sample < kept; ++sample) {
      // The source steps by usedSamples, the target by kept. For RGBA, x = 2 and sample = 1 read
      // from byte 2 * (2 * 4 + 1) = 18 and write element 7.
      const std::uint8_t* at = separate ? sources[sample] + 2 * static_cast<std::size_t>(x)
                                        : sources[0] + 2 * (static_cast<std::size_t>(x) * layout.usedSamples + sample);
      target[static_cast<std::size_t>(x) * kept + sample] =
          big ? static_cast<std::uint16_t>(at[0] << 8 | at[1]) : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
    }
  }
}

void KeepTiffPackedDeepRow(TDeepSamples& deep, const TTiffLayout& layout, const std::uint8_t* const* planeRows,
                           std::uint32_t y) {
  if (static_cast<int>(y) >= deep.height) return;
  const int kept = deep.samplesPerPixel;
  if (layout.separate && static_cast<int>(layout.planes) < kept) return;
  const std::uint32_t bits = layout.bitsPerSample;
  std::uint16_t* target = deep.Row(static_cast<int>(y));
  for (int x = 0; x < deep.width; ++x) {
    for (int sample = 0; sample < kept; ++sample) {
      const std::uint8_t* row = planeRows[layout.separate ? sample : 0];
      // Counts samples, not bytes. At 12 bits with 3 samples a pixel, x = 1 and sample = 2 give
      // index 5, which starts at bit 60, the middle of byte 7.
      const std::uint64_t index =
          layout.separate ? std::uint64_t(x) : std::uint64_t(x) * layout.planeSamples + std::uint64_t(sample);
      target[static_cast<std::size_t>(x) * kept + sample] = static_cast<std::uint16_t>(PackedSample(row, index, bits));
    }
  }
}

}  // namespace TiffReader
