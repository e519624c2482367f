// The common frame of the fuzz targets for decoders that move neither pointer:
// bytes 0-1 give the output size (little-endian), the rest is the compressed
// data; input and output are exactly sized so any overrun shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

template <typename Decoder, typename Expand>
int ExpandInPlaceDecoder(const std::uint8_t* data, std::size_t size, Decoder& decoder, Expand expand) {
  if (size < 2) return 0;
  const std::int32_t unpackedSize = data[0] | (data[1] << 8);
  const std::vector<std::uint8_t> packed(data + 2, data + size);
  std::vector<std::uint8_t> output(std::size_t(unpackedSize), 0);
  const std::uint8_t* source = packed.data();
  std::uint8_t* target = output.data();
  expand(decoder, source, target, std::int32_t(packed.size()), unpackedSize);
  if (source != packed.data() || target != output.data()) __builtin_trap();
  std::uint32_t sum = 0;
  for (std::uint8_t byte : output) sum += byte;
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}

// Decoders whose Expand raises nothing on bad data.
template <typename Decoder>
int ExpandInPlaceDecoder(const std::uint8_t* data, std::size_t size, Decoder& decoder) {
  return ExpandInPlaceDecoder(data, size, decoder,
                              [](Decoder& d, const std::uint8_t*& source, std::uint8_t*& target,
                                 std::int32_t packedSize, std::int32_t unpackedSize) {
                                d.Expand(source, target, packedSize, unpackedSize);
                              });
}

}  // namespace fuzzing
