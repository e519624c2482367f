// Targa run-length rows as the Targa reader expands them: row after row from where
// the previous one stopped. Byte 0: pixel depth choice; bytes 1-2: pixels per row;
// byte 3: row count; the rest is the compressed data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/targa_rle_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int32_t kDepths[] = {8, 15, 16, 24, 32};
  const int32_t depth = data[0] < 250 ? kDepths[data[0] % 5] : data[0] - 250;
  const int32_t bytesPerPixel = depth == 8 ? 1 : depth == 24 ? 3 : depth == 32 ? 4 : 2;
  const int32_t pixels = (data[1] | (data[2] << 8)) % 16384;
  const int32_t rows = data[3] % 16 + 1;
  const std::vector<uint8_t> packed(data + 4, data + size);
  const uint8_t* const end = packed.data() + packed.size();
  const uint8_t* source = packed.data();
  uint32_t sum = 0;
  TTargaRLEDecoder decoder(depth);
  for (int32_t row = 0; row < rows; ++row) {
    std::vector<uint8_t> output(size_t(pixels) * size_t(bytesPerPixel), 0);
    uint8_t* target = output.data();
    const uint8_t* const rowStart = source;
    decoder.Expand(source, target, int32_t(end - source), pixels);
    if (source < rowStart || source > end || target != output.data()) __builtin_trap();
    for (uint8_t byte : output) sum += byte;
  }
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
