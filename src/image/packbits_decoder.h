// PackBits run-length data of TIFF compression 32773 and PSD compression 1.
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPackbitsRLEDecoder : public TDecoder {
 public:
  // Expands until the input ends or the output is full. Runs and literals longer
  // than the output left are clipped; a literal cut short by the end of the input
  // copies what is there. Reports the bytes of the headers and values read and the
  // bytes written.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;
};
