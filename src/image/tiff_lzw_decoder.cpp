#include "image/tiff_lzw_decoder.h"

#include <algorithm>

#include "image/image_messages.h"

namespace {

constexpr std::int32_t kClearCode = 256;
constexpr std::int32_t kEndOfInformation = 257;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder() {
  for (std::int32_t code = 0; code < 256; ++code) table[code] = TEntry{0, std::uint8_t(code)};
  Reset();
}

void TTIFFLZWDecoder::Reset() {
  codeWidth = 9;
  nextCode = 258;
  widthSwitch = 511;
  previousCode = kNoCode;
}

std::uint8_t TTIFFLZWDecoder::WriteString(std::int32_t code, std::uint8_t*& output, std::uint8_t* outputEnd) {
  // Every entry's prefix is a smaller code, so the walk ends within the table size.
  std::int32_t depth = 0;
  while (code >= 258 && depth < kTableSize - 1) {
    stack[depth++] = table[code].suffix;
    code = table[code].prefix;
  }
  stack[depth++] = std::uint8_t(code);
  const std::uint8_t first = stack[depth - 1];
  while (depth > 0 && output < outputEnd) *output++ = stack[--depth];
  return first;
}

void TTIFFLZWDecoder::Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                             std::int32_t unpackedSize) {
  auto [input, inputEnd, output, outputEnd] = ExpandBounds(source, target, packedSize, unpackedSize);
  std::uint32_t bitBuffer = 0;
  std::int32_t bitCount = 0;

  // Each strip starts with a fresh table, whether or not its first code is a clear.
  Reset();
  while (output < outputEnd) {
    while (bitCount < codeWidth && input < inputEnd) {
      bitBuffer = (bitBuffer << 8) | *input++;
      bitCount += 8;
    }
    if (bitCount < codeWidth) break;
    const std::int32_t code = std::int32_t((bitBuffer >> (bitCount - codeWidth)) & ((1u << codeWidth) - 1));
    bitCount -= codeWidth;

    if (code == kEndOfInformation) break;
    if (code == kClearCode) {
      Reset();
      continue;
    }
    if (code > nextCode) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
    if (previousCode == kNoCode) {
      // Right after a reset only single bytes have strings; nextCode has none yet.
      if (code > 255) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      *output++ = std::uint8_t(code);
      firstByte = std::uint8_t(code);
      previousCode = code;
      continue;
    }
    // A full table takes no more entries; codes keep their 12 bits.
    const bool addEntry = nextCode < kTableSize;
    if (code == nextCode) {
      // The string being defined by this very code: previous string + its first byte.
      if (!addEntry) throw EDecodeError(ImageMessages::TiffLzwInvalidCode);
      table[nextCode] = TEntry{std::uint16_t(previousCode), firstByte};
      firstByte = WriteString(code, output, outputEnd);
    } else {
      firstByte = WriteString(code, output, outputEnd);
      if (addEntry) table[nextCode] = TEntry{std::uint16_t(previousCode), firstByte};
    }
    if (nextCode < kTableSize) ++nextCode;
    if (nextCode == widthSwitch && codeWidth < 12) {
      ++codeWidth;
      widthSwitch = (1 << codeWidth) - 1;
    }
    previousCode = code;
  }
}
