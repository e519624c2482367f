// PackBits run-length data of TIFF compression 32773 and PSD compression 1.
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPackbitsRLEDecoder : public TDecoder {
 public:
  // Neither pointer moves. Runs and literals longer than the output left are
  // clipped; a literal cut short by the end of the input copies what is there.
  void Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
              int32_t unpackedSize) override;
};
