// LZW data of TIFF compression 5 (codes most significant bit first, early change).
#pragma once

#include <array>
#include <cstdint>

#include "image/decoder.h"

class TTIFFLZWDecoder : public TDecoder {
 public:
  // Decodes one strip. Neither pointer moves. Stops at the end-of-information code,
  // when unpackedSize bytes are out (a string is cut at that point) or when the
  // input holds no further whole code. A code above the next free code raises
  // EDecodeError "TIF LZW: invalid opcode.".
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;

 private:
  static constexpr std::int32_t kTableSize = 4096;

  // Every string of the table was written to the output of the current strip,
  // and an entry is its previous code's string followed by one byte, which the
  // output holds right behind it: so an entry is a place and a length in the
  // output, and its string is copied from there instead of walking prefixes.
  struct TEntry {
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::array<TEntry, kTableSize> entries{};
};
