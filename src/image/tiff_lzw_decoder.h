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
  // Exception "TIF LZW: invalid opcode.".
  void Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
              int32_t unpackedSize) override;

 private:
  static constexpr int32_t kTableSize = 4096;
  static constexpr int32_t kNoCode = -1;

  struct TEntry {
    uint16_t prefix = 0;
    uint8_t suffix = 0;
  };

  void Reset();
  // Writes the string of code at output, cut at outputEnd; returns its first byte.
  uint8_t WriteString(int32_t code, uint8_t*& output, uint8_t* outputEnd);

  std::array<TEntry, kTableSize> table;
  std::array<uint8_t, kTableSize> stack;
  int32_t codeWidth = 9;
  int32_t nextCode = 258;
  int32_t widthSwitch = 511;
  int32_t previousCode = kNoCode;
  uint8_t firstByte = 0;
};
