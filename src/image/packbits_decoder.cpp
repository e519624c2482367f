#include "image/packbits_decoder.h"

#include <algorithm>
#include <cstring>

void TPackbitsRLEDecoder::Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                                 int32_t unpackedSize) {
  const uint8_t* input = source;
  const uint8_t* const inputEnd = source + std::max<int32_t>(packedSize, 0);
  uint8_t* output = target;
  uint8_t* const outputEnd = target + std::max<int32_t>(unpackedSize, 0);

  // Once the output is full the remaining headers could change nothing.
  while (input < inputEnd && output < outputEnd) {
    const int8_t header = static_cast<int8_t>(*input++);
    if (header >= 0) {
      const int64_t literal = int64_t(header) + 1;
      const int64_t copied = std::min({literal, int64_t(inputEnd - input), int64_t(outputEnd - output)});
      std::memcpy(output, input, size_t(copied));
      output += copied;
      input += std::min(literal, int64_t(inputEnd - input));
    } else if (header != -128) {
      if (input == inputEnd) break;
      const uint8_t repeated = *input++;
      const int64_t count = std::min<int64_t>(1 - int64_t(header), outputEnd - output);
      std::memset(output, repeated, size_t(count));
      output += count;
    }
  }
}
