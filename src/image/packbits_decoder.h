// PackBits run-length data of TIFF compression 32773 and PSD compression 1.
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPackbitsRLEDecoder : public TDecoder {
 public:
  // Neither pointer moves. Runs and literals longer than the output left are
  // clipped; a literal cut short by the end of the input copies what is there.
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;
};
