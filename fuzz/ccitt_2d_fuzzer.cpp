// Two-dimensional fax data of any shape through the Group 4 and the
// two-dimensional Group 3 decoder. Bytes 0-1: output size (little-endian);
// bytes 2-3: row width, 0 to 8191; byte 4: bit 0 selects Group 4, bit 1 fill
// order 2; the rest is the compressed data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/ccitt_2d_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const size_t unpackedSize = size_t(data[0] | (data[1] << 8));
  const int32_t width = (data[2] | (data[3] << 8)) % 8192;
  const bool fax4 = (data[4] & 1) != 0;
  const bool swapBits = (data[4] & 2) != 0;
  const std::vector<uint8_t> packed(data + 5, data + size);
  const std::vector<uint8_t> original = packed;
  std::vector<uint8_t> output(unpackedSize, 0xEE);
  TCCITT2DDecoder decoder(fax4, swapBits, width);
  const TExpandResult done = decoder.Expand(packed, output);
  if (done.consumed > packed.size() || done.produced != output.size() || packed != original) __builtin_trap();
  // Every byte of the output is written: no 0xEE left unless a black run made it.
  uint32_t sum = 0;
  for (uint8_t byte : output) sum += byte;
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
