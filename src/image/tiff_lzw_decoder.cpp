#include "image/tiff_lzw_decoder.h"

#include <algorithm>
#include <cstring>

#include "image/image_messages.h"

namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndOfInformation = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr std::uint32_t kFirstWidth = 9;
constexpr std::uint32_t kLargestWidth = 12;

}  // namespace

TExpandResult TTIFFLZWDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = unpacked.data();
  std::uint8_t* const outputEnd = output + unpacked.size();
  std::uint8_t* const start = output;
  TEntry* const table = entries.data();
  std::uint64_t bitBuffer = 0;
  std::uint32_t bitCount = 0;
  // The state lives in plain locals while the loop runs, so it stays in registers.
  std::uint32_t width = kFirstWidth;
  std::uint32_t next = kFirstFreeCode;
  // Where the previous code's string was written, and its length; 0 right after
  // a reset, when the next code must be a single byte.
  std::uint32_t previousOffset = 0;
  std::uint32_t previousLength = 0;

  // Each strip starts with a fresh table, whether or not its first code is a clear.
  while (output < outputEnd) {
    if (bitCount < width) {
      if (inputEnd - input >= 8) {
        // Whole bytes up to 56 bits at once while they last.
        std::uint64_t word;
        std::memcpy(&word, input, 8);
        word = __builtin_bswap64(word);
        const std::uint32_t taken = (63 - bitCount) / 8;
        bitBuffer = (bitBuffer << (8 * taken)) | (word >> (64 - 8 * taken));
        input += taken;
        bitCount += 8 * taken;
      } else {
        while (bitCount < width && input < inputEnd) {
          bitBuffer = (bitBuffer << 8) | *input++;
          bitCount += 8;
        }
        if (bitCount < width) break;
      }
    }
    bitCount -= width;
    const std::uint32_t code = std::uint32_t(bitBuffer >> bitCount) & ((1u << width) - 1u);

    const std::uint32_t offset = std::uint32_t(output - start);
    const std::size_t room = std::size_t(outputEnd - output);
    std::uint32_t length = 1;
    if (code < 256) {
      *output++ = std::uint8_t(code);
    } else if (code < next && code >= kFirstFreeCode) {
      length = table[code].length;
      const std::uint8_t* string = start + table[code].offset;
      if (length <= 8 && room >= 8) {
        // Most strings are short: one fixed move of 8 bytes (the string ends before
        // the output position, so the 8 bytes lie inside the output).
        std::memmove(output, string, 8);
        output += length;
      } else {
        const std::size_t copied = std::min<std::size_t>(length, room);
        std::memcpy(output, string, copied);
        output += copied;
      }
    } else if (code == kClearCode) {
      width = kFirstWidth;
      next = kFirstFreeCode;
      previousLength = 0;
      continue;
    } else if (code == kEndOfInformation) {
      break;
    } else if (code == next && previousLength != 0 && next < kTableSize) {
      // The string being defined by this very code: previous string + its first byte.
      length = previousLength + 1;
      const std::size_t copied = std::min<std::size_t>(previousLength, room);
      std::memcpy(output, start + previousOffset, copied);
      output += copied;
      if (output < outputEnd) *output++ = start[previousOffset];
    } else {
      throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
    }
    if (previousLength == 0) {
      // Right after a reset only single bytes have strings.
      if (code > 255) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
    } else if (next < kTableSize) {
      // A full table takes no more entries; codes keep their 12 bits.
      table[next] = {previousOffset, previousLength + 1};
      ++next;
      if (next == (1u << width) - 1 && width < kLargestWidth) ++width;
    }
    previousOffset = offset;
    previousLength = length;
  }
  // Whole bytes still in the bit buffer were read ahead, not used.
  return {std::size_t(input - packed.data()) - bitCount / 8, std::size_t(output - start)};
}
