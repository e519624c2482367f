// LZW data of TIFF compression 5 (codes most significant bit first, early change).
#pragma once

#include <array>
#include <cstdint>

#include "image/decoder.h"

class TTIFFLZWDecoder : public TDecoder {
 public:
  TTIFFLZWDecoder();

  // Decodes one strip. Neither pointer moves. Stops at the end-of-information code,
  // when unpackedSize bytes are out (a string is cut at that point) or when the
  // input holds no further whole code. A code above the next free code raises
  // EDecodeError "TIF LZW: invalid opcode.".
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;

 private:
  static constexpr std::int32_t kTableSize = 4096;
  static constexpr std::int32_t kNoCode = -1;

  struct TEntry {
    std::uint16_t prefix = 0;
    std::uint8_t suffix = 0;
  };

  void Reset();
  // Writes the string of code at output, cut at outputEnd; returns its first byte.
  std::uint8_t WriteString(std::int32_t code, std::uint8_t*& output, std::uint8_t* outputEnd);

  std::array<TEntry, kTableSize> table;
  std::array<std::uint8_t, kTableSize> stack;
  std::int32_t codeWidth = 9;
  std::int32_t nextCode = 258;
  std::int32_t widthSwitch = 511;
  std::int32_t previousCode = kNoCode;
  std::uint8_t firstByte = 0;
};
