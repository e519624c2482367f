// Run-length encoding of PCX files (encoding 1).
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TPCXRLEDecoder : public TDecoder {
 public:
  // The whole image (all rows and planes) is one stream. Neither pointer moves.
  // Output bytes that the data do not reach keep what the target held.
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;
};
