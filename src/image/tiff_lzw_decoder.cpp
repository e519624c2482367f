#include "image/tiff_lzw_decoder.h"

#include <algorithm>

#include "platform/exception.h"

namespace {

constexpr int32_t kClearCode = 256;
constexpr int32_t kEndOfInformation = 257;

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder() {
  for (int32_t code = 0; code < 256; ++code) table[code] = TEntry{0, uint8_t(code)};
  Reset();
}

void TTIFFLZWDecoder::Reset() {
  codeWidth = 9;
  nextCode = 258;
  widthSwitch = 511;
  previousCode = kNoCode;
}

uint8_t TTIFFLZWDecoder::WriteString(int32_t code, uint8_t*& output, uint8_t* outputEnd) {
  // Every entry's prefix is a smaller code, so the walk ends within the table size.
  int32_t depth = 0;
  while (code >= 258 && depth < kTableSize - 1) {
    stack[depth++] = table[code].suffix;
    code = table[code].prefix;
  }
  stack[depth++] = uint8_t(code);
  const uint8_t first = stack[depth - 1];
  while (depth > 0 && output < outputEnd) *output++ = stack[--depth];
  return first;
}

void TTIFFLZWDecoder::Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                             int32_t unpackedSize) {
  const uint8_t* input = source;
  const uint8_t* const inputEnd = source + std::max<int32_t>(packedSize, 0);
  uint8_t* output = target;
  uint8_t* const outputEnd = target + std::max<int32_t>(unpackedSize, 0);
  uint32_t bitBuffer = 0;
  int32_t bitCount = 0;

  // Each strip starts with a fresh table, whether or not its first code is a clear.
  Reset();
  while (output < outputEnd) {
    while (bitCount < codeWidth && input < inputEnd) {
      bitBuffer = (bitBuffer << 8) | *input++;
      bitCount += 8;
    }
    if (bitCount < codeWidth) break;
    const int32_t code = int32_t((bitBuffer >> (bitCount - codeWidth)) & ((1u << codeWidth) - 1));
    bitCount -= codeWidth;

    if (code == kEndOfInformation) break;
    if (code == kClearCode) {
      Reset();
      continue;
    }
    if (code > nextCode) throw Exception("TIF LZW: invalid opcode.");
    if (previousCode == kNoCode) {
      // Right after a reset only single bytes have strings; nextCode has none yet.
      if (code > 255) throw Exception("TIF LZW: invalid opcode.");
      *output++ = uint8_t(code);
      firstByte = uint8_t(code);
      previousCode = code;
      continue;
    }
    // A full table takes no more entries; codes keep their 12 bits.
    const bool addEntry = nextCode < kTableSize;
    if (code == nextCode) {
      // The string being defined by this very code: previous string + its first byte.
      if (!addEntry) throw Exception("TIF LZW: invalid opcode.");
      table[nextCode] = TEntry{uint16_t(previousCode), firstByte};
      firstByte = WriteString(code, output, outputEnd);
    } else {
      firstByte = WriteString(code, output, outputEnd);
      if (addEntry) table[nextCode] = TEntry{uint16_t(previousCode), firstByte};
    }
    if (nextCode < kTableSize) ++nextCode;
    if (nextCode == widthSwitch && codeWidth < 12) {
      ++codeWidth;
      widthSwitch = (1 << codeWidth) - 1;
    }
    previousCode = code;
  }
}
