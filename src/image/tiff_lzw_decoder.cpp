#include "image/tiff_lzw_decoder.h"

#include <algorithm>
#include <cstring>

#include "image/image_messages.h"

namespace {

constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndOfInformation = 257;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder() { Reset(); }

void TTIFFLZWDecoder::Reset() {
  codeWidth = 9;
  nextCode = 258;
  widthSwitch = 511;
  previousCode = kNoCode;
}

void TTIFFLZWDecoder::Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                             std::int32_t unpackedSize) {
  auto [input, inputEnd, output, outputEnd] = ExpandBounds(source, target, packedSize, unpackedSize);
  std::uint8_t* const start = output;
  std::uint64_t bitBuffer = 0;
  std::int32_t bitCount = 0;
  // Where the previous code's string was written, and its length.
  std::uint32_t previousOffset = 0;
  std::uint32_t previousLength = 0;

  // Each strip starts with a fresh table, whether or not its first code is a clear.
  Reset();
  while (output < outputEnd) {
    if (bitCount < codeWidth) {
      if (inputEnd - input >= 4) {
        // Four bytes at once while they last; at most 11 bits wait in the buffer.
        bitBuffer = (bitBuffer << 32) | (std::uint64_t(input[0]) << 24) | (std::uint64_t(input[1]) << 16) |
                    (std::uint64_t(input[2]) << 8) | std::uint64_t(input[3]);
        input += 4;
        bitCount += 32;
      } else {
        while (bitCount < codeWidth && input < inputEnd) {
          bitBuffer = (bitBuffer << 8) | *input++;
          bitCount += 8;
        }
        if (bitCount < codeWidth) break;
      }
    }
    const std::int32_t code = std::int32_t((bitBuffer >> (bitCount - codeWidth)) & ((1u << codeWidth) - 1u));
    bitCount -= codeWidth;

    if (code == kEndOfInformation) break;
    if (code == kClearCode) {
      Reset();
      continue;
    }
    if (code > nextCode) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
    const std::uint32_t offset = std::uint32_t(output - start);
    const std::size_t room = std::size_t(outputEnd - output);
    if (previousCode == kNoCode) {
      // Right after a reset only single bytes have strings; nextCode has none yet.
      if (code > 255) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      *output++ = std::uint8_t(code);
      previousOffset = offset;
      previousLength = 1;
      previousCode = code;
      continue;
    }
    // A full table takes no more entries; codes keep their 12 bits.
    const bool addEntry = nextCode < kTableSize;
    std::uint32_t length = 1;
    if (code < 256) {
      *output++ = std::uint8_t(code);
    } else if (code == nextCode) {
      // The string being defined by this very code: previous string + its first byte.
      if (!addEntry) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      length = previousLength + 1;
      const std::size_t copied = std::min<std::size_t>(previousLength, room);
      std::memcpy(output, start + previousOffset, copied);
      output += copied;
      if (output < outputEnd) *output++ = start[previousOffset];
    } else {
      length = entryLength[std::size_t(code)];
      const std::uint8_t* string = start + entryOffset[std::size_t(code)];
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
    }
    if (addEntry) {
      entryOffset[std::size_t(nextCode)] = previousOffset;
      entryLength[std::size_t(nextCode)] = std::uint16_t(previousLength + 1);
      ++nextCode;
    }
    if (nextCode == widthSwitch && codeWidth < 12) {
      ++codeWidth;
      widthSwitch = (1 << codeWidth) - 1;
    }
    previousOffset = offset;
    previousLength = length;
    previousCode = code;
  }
}
