// The common frame of the fuzz targets for decoders that expand one block in a
// single call: bytes 0-1 give the output size (little-endian), the rest is the
// compressed data; input and output are exactly sized so any overrun shows, and
// the counts the decoder reports must lie inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/decoder.h"

namespace fuzzing {

template <typename Decoder, typename Expand>
int ExpandBlock(const std::uint8_t* data, std::size_t size, Decoder& decoder, Expand expand) {
  if (size < 2) return 0;
  const std::size_t unpackedSize = std::size_t(data[0] | (data[1] << 8));
  const std::vector<std::uint8_t> packed(data + 2, data + size);
  std::vector<std::uint8_t> output(unpackedSize, 0);
  const TExpandResult done = expand(decoder, std::span<const std::uint8_t>(packed), std::span<std::uint8_t>(output));
  if (done.consumed > packed.size() || done.produced > output.size()) __builtin_trap();
  std::uint32_t sum = 0;
  for (std::uint8_t byte : output) sum += byte;
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}

// Decoders whose Expand raises nothing on bad data.
template <typename Decoder>
int ExpandBlock(const std::uint8_t* data, std::size_t size, Decoder& decoder) {
  return ExpandBlock(data, size, decoder,
                     [](Decoder& d, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
                       return d.Expand(input, output);
                     });
}

}  // namespace fuzzing
