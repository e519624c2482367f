#include "image/tiff_deep_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/tiff_layout.h"

namespace TiffReader {

namespace {

// An integer of `bytes` bytes in the file's byte order.
std::uint64_t LoadInteger(const std::uint8_t* at, std::size_t bytes, bool bigEndian) {
  std::uint64_t value = 0;
  for (std::size_t index = 0; index < bytes; ++index)
    value = value << 8 | at[bigEndian ? index : bytes - 1 - index];
  return value;
}

void StoreInteger(std::uint8_t* at, std::size_t bytes, bool bigEndian, std::uint64_t value) {
  for (std::size_t index = 0; index < bytes; ++index)
    at[bigEndian ? bytes - 1 - index : index] = std::uint8_t(value >> (8 * index));
}

std::uint8_t ScaleFloat(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value >= 1.0) return 255;
  return std::uint8_t(std::lround(value * 255.0));
}

}  // namespace

std::uint8_t ScaleInteger(std::uint64_t value, std::uint32_t bits) {
  const std::uint64_t largest = (std::uint64_t{1} << bits) - 1;
  return std::uint8_t((value * 255 + largest / 2) / largest);
}

std::uint64_t PackedSample(const std::uint8_t* row, std::uint64_t index, std::uint32_t bits) {
  std::uint64_t value = 0;
  for (std::uint64_t at = index * bits, end = at + bits; at < end; ++at)
    value = value << 1 | ((row[at >> 3] >> (7 - (at & 7))) & 1u);
  return value;
}

void WidenRow(const TTiffLayout& layout, const std::uint8_t* row, std::size_t samples, std::uint8_t* out) {
  const std::uint32_t bits = layout.bitsPerSample;
  const bool big = layout.bigEndian;
  if (layout.sampleFormat == SampleFloat) {
    for (std::size_t index = 0; index < samples; ++index) {
      if (bits == 32) {
        const std::uint32_t word = std::uint32_t(LoadInteger(row + 4 * index, 4, big));
        float value = 0;
        std::memcpy(&value, &word, 4);
        out[index] = ScaleFloat(value);
      } else {
        const std::uint64_t word = LoadInteger(row + 8 * index, 8, big);
        double value = 0;
        std::memcpy(&value, &word, 8);
        out[index] = ScaleFloat(value);
      }
    }
    return;
  }
  const std::uint64_t offset = layout.sampleFormat == SampleSigned ? std::uint64_t{1} << (bits - 1) : 0;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  if (bits % 8 == 0) {
    const std::size_t bytes = bits / 8;
    for (std::size_t index = 0; index < samples; ++index)
      out[index] = ScaleInteger((LoadInteger(row + bytes * index, bytes, big) + offset) & mask, bits);
    return;
  }
  // Other depths are packed with the first bit in the most significant place.
  for (std::size_t index = 0; index < samples; ++index)
    out[index] = ScaleInteger((PackedSample(row, index, bits) + offset) & mask, bits);
}

void UndoDeepPredictor(const TTiffLayout& layout, std::uint8_t* row, std::size_t samples,
                       std::vector<std::uint8_t>& scratch) {
  const std::size_t stride = layout.planeSamples;
  const std::size_t bytes = layout.bitsPerSample / 8;
  const bool big = layout.bigEndian;
  if (layout.predictor == 2) {
    for (std::size_t index = stride; index < samples; ++index) {
      const std::uint64_t sum = LoadInteger(row + bytes * index, bytes, big) +
                                LoadInteger(row + bytes * (index - stride), bytes, big);
      StoreInteger(row + bytes * index, bytes, big, sum);
    }
    return;
  }
  // The floating-point predictor differences the bytes of the row after putting
  // them in planes: the last byte of each sample as the file orders them first
  // (the most significant in a little-endian file; libtiff, which most such
  // files come from, writes big-endian files with the least significant first).
  const std::size_t count = samples * bytes;
  for (std::size_t index = stride; index < count; ++index) row[index] = std::uint8_t(row[index] + row[index - stride]);
  scratch.assign(row, row + count);
  for (std::size_t sample = 0; sample < samples; ++sample)
    for (std::size_t byte = 0; byte < bytes; ++byte)
      row[sample * bytes + bytes - 1 - byte] = scratch[byte * samples + sample];
}

}  // namespace TiffReader
