// Run-length encoding of PCX files (encoding 1).
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPCXRLEDecoder : public TDecoder {
 public:
  // The whole image (all rows and planes) is one stream. Neither pointer moves.
  // Output bytes that the data do not reach keep what the target held.
  void Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
              int32_t unpackedSize) override;
};
