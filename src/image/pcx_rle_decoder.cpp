#include "image/pcx_rle_decoder.h"

#include <algorithm>
#include <cstring>

void TPCXRLEDecoder::Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                            int32_t unpackedSize) {
  const uint8_t* input = source;
  const uint8_t* const inputEnd = source + std::max<int32_t>(packedSize, 0);
  uint8_t* output = target;
  uint8_t* const outputEnd = target + std::max<int32_t>(unpackedSize, 0);

  while (output < outputEnd && input < inputEnd) {
    const uint8_t value = *input++;
    if (value < 192) {
      *output++ = value;
      continue;
    }
    // A count byte as the last input byte has no value to repeat.
    if (input == inputEnd) break;
    const uint8_t repeated = *input++;
    const int32_t count = std::min<int64_t>(value & 63, outputEnd - output);
    std::memset(output, repeated, size_t(count));
    output += count;
  }
}
