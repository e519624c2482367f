// Fax data of any shape through both CCITT decoders. Bytes 0-1: output size
// (little-endian); bytes 2-3: row width, 0 to 8191; byte 4: bit 0 selects the Fax3
// decoder, bit 1 fill order 2; the rest is the compressed data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/ccitt_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t unpackedSize = std::size_t(data[0] | (data[1] << 8));
  const std::int32_t width = (data[2] | (data[3] << 8)) % 8192;
  const bool fax3 = (data[4] & 1) != 0;
  const bool swapBits = (data[4] & 2) != 0;
  const std::vector<std::uint8_t> packed(data + 5, data + size);
  const std::vector<std::uint8_t> original = packed;
  std::vector<std::uint8_t> output(unpackedSize, 0xEE);
  std::unique_ptr<TCCITTDecoder> decoder;
  if (fax3)
    decoder = std::make_unique<TCCITTFax3Decoder>(0, swapBits, width);
  else
    decoder = std::make_unique<TCCITTMHDecoder>(0, swapBits, width);
  const TExpandResult done = decoder->Expand(packed, output);
  if (done.consumed > packed.size() || done.produced != output.size() || packed != original) __builtin_trap();
  std::uint32_t sum = 0;
  for (std::uint8_t byte : output) sum += byte;
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
