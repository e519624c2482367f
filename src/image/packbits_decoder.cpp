/*
 * Expands PackBits data in a single pass that keeps no state between calls, so a run or literal
 * cut short is not resumed.
 */
#include "image/packbits_decoder.h"

#include <algorithm>
#include <cstring>

TExpandResult TPackbitsRLEDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = unpacked.data();
  std::uint8_t* const outputEnd = output + unpacked.size();

  // Once the output is full the remaining headers could change nothing.
  while (input < inputEnd && output < outputEnd) {
    const std::int8_t header = static_cast<std::int8_t>(*input++);
    if (header >= 0) {
      // Header 2 announces 3 literal bytes.
      const std::int64_t literal = std::int64_t(header) + 1;
      const std::int64_t copied = std::min({literal, std::int64_t(inputEnd - input), std::int64_t(outputEnd - output)});
      std::memcpy(output, input, size_t(copied));
      output += copied;
      // Moves past the whole literal even when the output clipped the copy, so the consumed count
      // includes bytes not copied.
      input += std::min(literal, std::int64_t(inputEnd - input));
    } else if (header != -128) {
      if (input == inputEnd) break;
      const std::uint8_t repeated = *input++;
      // Header -3 (byte 0xFD) gives 1 + 3 = 4 copies; -128 is skipped and writes nothing.
      const std::int64_t count = std::min<std::int64_t>(1 - std::int64_t(header), outputEnd - output);
      std::memset(output, repeated, size_t(count));
      output += count;
    }
  }
  return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
}
