#include "image/pcx_rle_decoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Which bytes of a block are count bytes, the block starting where a count byte
// or a literal may stand. A byte of 192 or more is a count byte unless it is the
// value of the one before it, so in a stretch of such bytes the first, third,
// fifth ... are count bytes: the stretches starting at even offsets keep their
// even bytes, the others their odd ones (one addition finds the stretches
// starting at an even offset, as a carry runs through each).
inline std::uint64_t CountBytes(const std::uint8_t* block) {
  std::uint64_t high = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    // Bit 7 of byte & (byte << 1): both top bits set.
    const __m128i both = _mm_and_si128(bytes, _mm_add_epi8(bytes, bytes));
    high |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(both))) << (16 * part);
  }
  constexpr std::uint64_t EvenBits = 0x5555555555555555ULL;
  const std::uint64_t starts = high & ~(high << 1);
  const std::uint64_t evenStretches = ((high + (starts & EvenBits)) ^ high) & high;
  const std::uint64_t oddStretches = high & ~evenStretches;
  return (evenStretches & EvenBits) | (oddStretches & ~EvenBits);
}

// Copies at least count bytes (up to 31 more) sixteen at a time.
inline void CopyLiterals(std::uint8_t* output, const std::uint8_t* input, std::size_t count) {
  for (std::size_t done = 0;; done += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + done));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + done + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + done + 16), second);
    if (done + 32 >= count) return;
  }
}

// Expands 64 input bytes at a time while both sides have room to spare, up to
// the last whole block: the count bytes of a block are found at once (above),
// and the literals between them are copied and the runs written sixteen bytes
// at a time, so no step waits on the bytes the step before it read. Output bytes
// past the last it reports may have been written over.
inline void ExpandBlocks(const std::uint8_t*& input, const std::uint8_t* inputEnd, std::uint8_t*& output,
                         std::uint8_t* outputEnd) {
  constexpr std::size_t BlockBytes = 64;
  // Input: the block, a count byte's value behind it, and a copy's 31 bytes beyond.
  constexpr std::ptrdiff_t InputRoom = BlockBytes + 32;
  // Output: 32 runs of up to 63 bytes and 31 bytes a copy or run may write beyond.
  constexpr std::ptrdiff_t OutputRoom = 32 * 63 + 64;
  const std::uint8_t* in = input;
  std::uint8_t* out = output;
  while (inputEnd - in >= InputRoom && outputEnd - out >= OutputRoom) {
    std::uint64_t counts = CountBytes(in);
    std::size_t next = 0;  // the block's first byte not yet used
    while (counts != 0) {
      const std::size_t at = std::size_t(std::countr_zero(counts));
      counts &= counts - 1;
      CopyLiterals(out, in + next, at - next);
      out += at - next;
      const std::size_t count = in[at] & 63;
      const std::uint8_t repeated = in[at + 1];
      if (count > 16) {
        std::memset(out, repeated, count);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(char(repeated)));
      }
      out += count;
      next = at + 2;
    }
    // A count byte last in the block has its value just behind it.
    if (next < BlockBytes) {
      CopyLiterals(out, in + next, BlockBytes - next);
      out += BlockBytes - next;
      next = BlockBytes;
    }
    in += next;
  }
  input = in;
  output = out;
}
#endif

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
    std::memset(output, value, std::size_t(room));
    output = outputEnd;
    pendingRun = std::int32_t(count - room);
    pendingValue = value;
    return false;
  }
  std::memset(output, value, std::size_t(count));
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
    std::memset(output, pendingValue, std::size_t(count));
    output += count;
    pendingRun -= std::int32_t(count);
    if (pendingRun > 0) return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
  }
  while (output < outputEnd && input < inputEnd) {
    // Most of the data goes a block at a time; eight bytes at a time go the last
    // bytes of either side, and a byte at a time the very last bytes and the runs
    // longer than a word among them.
#if defined(__SSE2__)
    ExpandBlocks(input, inputEnd, output, outputEnd);
#endif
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
