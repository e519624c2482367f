// TIFF LZW strips of any shape: the decoder must stay inside its exactly sized
// buffers and fail only with its invalid-code message. Bytes 0-1: output size
// (little-endian); the rest is the strip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/tiff_lzw_decoder.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t unpackedSize = data[0] | (data[1] << 8);
  const std::vector<uint8_t> packed(data + 2, data + size);
  std::vector<uint8_t> output(size_t(unpackedSize), 0);
  const uint8_t* source = packed.data();
  uint8_t* target = output.data();
  TTIFFLZWDecoder decoder;
  try {
    decoder.Expand(source, target, int32_t(packed.size()), unpackedSize);
  } catch (const Exception& error) {
    if (std::string(error.what()) != "TIF LZW: invalid opcode.") __builtin_trap();
  }
  if (source != packed.data() || target != output.data()) __builtin_trap();
  uint32_t sum = 0;
  for (uint8_t byte : output) sum += byte;
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
