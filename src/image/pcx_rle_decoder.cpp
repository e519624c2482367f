#include "image/pcx_rle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Runs are mostly a byte or two (a value of 192 or more is stored as a run of
// one), where a call to memset costs more than the bytes. Short runs are two
// stores of a word that overlap in the middle, never past the run (the bytes
// after it stay as they are for a picture whose data end early); a plain loop
// would be turned back into a memset call by the compiler.
inline void FillRun(std::uint8_t* output, std::uint8_t value, std::int64_t count) {
  const std::uint64_t word = 0x0101010101010101ULL * value;
  if (count > 16) {
    std::memset(output, value, std::size_t(count));
  } else if (count >= 8) {
    std::memcpy(output, &word, 8);
    std::memcpy(output + count - 8, &word, 8);
  } else if (count >= 4) {
    const std::uint32_t half = std::uint32_t(word);
    std::memcpy(output, &half, 4);
    std::memcpy(output + count - 4, &half, 4);
  } else if (count >= 2) {
    const std::uint16_t quarter = std::uint16_t(word);
    std::memcpy(output, &quarter, 2);
    std::memcpy(output + count - 2, &quarter, 2);
  } else if (count == 1) {
    *output = value;
  }
}

// Expands eight bytes at a time while both sides have room, up to the first run
// longer than a word, which it leaves to the caller. The word is copied whole as
// if it were all literals, then the output moves on by the bytes before its first
// count byte, and that run (in a photo mostly one to three bytes) is written as a
// whole word of its value. Which of these happens depends on the data, and a
// photo's data would mispredict a branch on it every few bytes, so nothing here
// branches on it: a word without a count byte writes a run of no bytes, whose
// word the next one overwrites. Output bytes past the last it reports may have
// been written over.
inline void ExpandWords(const std::uint8_t*& input, const std::uint8_t* inputEnd, std::uint8_t*& output,
                        std::uint8_t* outputEnd) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint8_t* in = input;
    std::uint8_t* out = output;
    // Ten input bytes: eight literals and a count byte with its value behind them.
    // Sixteen output bytes: eight literals and the word of a run after them.
    while (outputEnd - out >= 16 && inputEnd - in >= 10) {
      std::uint64_t word;
      std::memcpy(&word, in, 8);
      const std::uint64_t counts = word & (word << 1) & 0x8080808080808080ULL;
      // Arithmetic, not conditions: the top bit keeps the count of trailing zeros
      // away from zero (no branch for it), and a word without a count byte has its
      // eighth byte counted as a literal by noRun.
      const std::uint64_t noRun = ((counts - 1) & ~counts) >> 63;
      const std::uint64_t literals = std::uint64_t(std::countr_zero(counts | 0x8000000000000000ULL)) / 8 + noRun;
      const std::uint64_t count = std::uint64_t(in[literals] & 63) >> (8 * noRun);
      if (count > 8) {
        std::memcpy(out, in, 8);
        in += literals;
        out += literals;
        break;
      }
      const std::uint64_t run = 0x0101010101010101ULL * in[literals + 1];
      std::memcpy(out, in, 8);
      std::memcpy(out + literals, &run, 8);
      in += literals + 2 - 2 * noRun;
      out += literals + count;
    }
    input = in;
    output = out;
  }
}

}  // namespace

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

bool TPCXRLEDecoder::PutRun(std::uint8_t*& output, std::uint8_t* outputEnd, std::uint8_t value, std::int64_t count) {
  const std::int64_t room = outputEnd - output;
  if (count > room) {
    FillRun(output, value, room);
    output = outputEnd;
    pendingRun = std::int32_t(count - room);
    pendingValue = value;
    return false;
  }
  FillRun(output, value, count);
  output += count;
  return true;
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
  // First what the call before kept: a count byte still waiting for its value,
  // then a run the output cut short.
  if (pendingCount >= 0 && input < inputEnd) {
    pendingRun = pendingCount;
    pendingValue = *input++;
    pendingCount = -1;
  }
  if (pendingRun > 0) {
    const std::int64_t count = std::min<std::int64_t>(pendingRun, outputEnd - output);
    FillRun(output, pendingValue, count);
    output += count;
    pendingRun -= std::int32_t(count);
    if (pendingRun > 0) return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
  }
  while (output < outputEnd && input < inputEnd) {
    // Most of the data goes eight bytes at a time; a byte at a time go the last
    // bytes of either side and the runs longer than a word.
    ExpandWords(input, inputEnd, output, outputEnd);
    if (output == outputEnd || input == inputEnd) break;
    const std::uint8_t value = *input++;
    if (value < 192) {
      *output++ = value;
      continue;
    }
    if (input == inputEnd) {
      pendingCount = value & 63;
      break;
    }
    const std::uint8_t repeated = *input++;
    if (!PutRun(output, outputEnd, repeated, value & 63)) break;
  }
  return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
}
