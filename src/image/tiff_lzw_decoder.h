// LZW data of TIFF compression 5 (codes most significant bit first, early change).
#pragma once

#include <array>
#include <cstdint>

#include "image/decoder.h"

class TTIFFLZWDecoder : public TDecoder {
 public:
  // Decodes one strip. Stops at the end-of-information code, when the output is
  // full (a string is cut at that point) or when the input holds no further whole
  // code. Reports the input bytes up to the last one holding bits of a code read,
  // and the bytes written. A code above the next free code raises EDecodeError
  // "TIF LZW: invalid opcode.".
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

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
