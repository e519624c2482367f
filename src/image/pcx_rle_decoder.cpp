#include "image/pcx_rle_decoder.h"

#include <algorithm>
#include <cstring>

TExpandResult TPCXRLEDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = unpacked.data();
  std::uint8_t* const outputEnd = output + unpacked.size();

  while (output < outputEnd && input < inputEnd) {
    const std::uint8_t value = *input++;
    if (value < 192) {
      *output++ = value;
      continue;
    }
    // A count byte as the last input byte has no value to repeat.
    if (input == inputEnd) break;
    const std::uint8_t repeated = *input++;
    const std::int32_t count = std::min<std::int64_t>(value & 63, outputEnd - output);
    std::memset(output, repeated, std::size_t(count));
    output += count;
  }
  return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
}

void TPCXRLEDecoder::StartExpand() {
  pendingRun = 0;
  pendingCount = -1;
}

TExpandResult TPCXRLEDecoder::ExpandPiece(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = unpacked.data();
  std::uint8_t* const outputEnd = output + unpacked.size();
  for (;;) {
    if (pendingRun > 0) {
      const std::int32_t count = std::int32_t(std::min<std::int64_t>(pendingRun, outputEnd - output));
      std::memset(output, pendingValue, std::size_t(count));
      output += count;
      pendingRun -= count;
      if (pendingRun > 0) break;
    }
    if (output == outputEnd || input == inputEnd) break;
    const std::uint8_t value = *input++;
    if (pendingCount >= 0) {
      pendingRun = pendingCount;
      pendingValue = value;
      pendingCount = -1;
    } else if (value < 192) {
      *output++ = value;
    } else {
      pendingCount = value & 63;
    }
  }
  return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
}
