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

  // The state lives in locals while the loop runs: writes through the output
  // pointer could alias the members, which the compiler would then reload per code.
  std::int32_t width = 9, next = 258, switchAt = 511, previous = kNoCode;
  auto reset = [&] {
    width = 9;
    next = 258;
    switchAt = 511;
    previous = kNoCode;
  };
  std::uint32_t* const offsets = entryOffset.data();
  std::uint16_t* const lengths = entryLength.data();

  // Each strip starts with a fresh table, whether or not its first code is a clear.
  while (output < outputEnd) {
    if (bitCount < width) {
      if (inputEnd - input >= 4) {
        // Four bytes at once while they last; at most 11 bits wait in the buffer.
        bitBuffer = (bitBuffer << 32) | (std::uint64_t(input[0]) << 24) | (std::uint64_t(input[1]) << 16) |
                    (std::uint64_t(input[2]) << 8) | std::uint64_t(input[3]);
        input += 4;
        bitCount += 32;
      } else {
        while (bitCount < width && input < inputEnd) {
          bitBuffer = (bitBuffer << 8) | *input++;
          bitCount += 8;
        }
        if (bitCount < width) break;
      }
    }
    const std::int32_t code = std::int32_t((bitBuffer >> (bitCount - width)) & ((1u << width) - 1u));
    bitCount -= width;

    if (code == kEndOfInformation) break;
    if (code == kClearCode) {
      reset();
      continue;
    }
    if (code > next) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
    const std::uint32_t offset = std::uint32_t(output - start);
    const std::size_t room = std::size_t(outputEnd - output);
    if (previous == kNoCode) {
      // Right after a reset only single bytes have strings; the next free code has none yet.
      if (code > 255) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      *output++ = std::uint8_t(code);
      previousOffset = offset;
      previousLength = 1;
      previous = code;
      continue;
    }
    // A full table takes no more entries; codes keep their 12 bits.
    const bool addEntry = next < kTableSize;
    std::uint32_t length = 1;
    if (code < 256) {
      *output++ = std::uint8_t(code);
    } else if (code == next) {
      // The string being defined by this very code: previous string + its first byte.
      if (!addEntry) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      length = previousLength + 1;
      const std::size_t copied = std::min<std::size_t>(previousLength, room);
      std::memcpy(output, start + previousOffset, copied);
      output += copied;
      if (output < outputEnd) *output++ = start[previousOffset];
    } else {
      length = lengths[std::size_t(code)];
      const std::uint8_t* string = start + offsets[std::size_t(code)];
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
      offsets[std::size_t(next)] = previousOffset;
      lengths[std::size_t(next)] = std::uint16_t(previousLength + 1);
      ++next;
    }
    if (next == switchAt && width < 12) {
      ++width;
      switchAt = (1 << width) - 1;
    }
    previousOffset = offset;
    previousLength = length;
    previous = code;
  }
  codeWidth = width;
  nextCode = next;
  widthSwitch = switchAt;
  previousCode = previous;
}
