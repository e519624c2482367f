// Run-length packets of Targa image types 9, 10 and 11.
#pragma once

#include <cstdint>

#include "image/decoder.h"

class TTargaRLEDecoder : public TDecoder {
 public:
  // pixelDepth: the Targa pixel depth in bits, 8, 15, 16, 24 or 32.
  explicit TTargaRLEDecoder(std::int32_t pixelDepth);

  // unpackedSize counts pixels: the target holds unpackedSize × bytes per pixel
  // bytes. Leaves source just behind the last byte consumed (the Targa reader finds
  // the next row there); target does not move. Any other depth writes nothing.
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;

  std::int32_t PixelDepth() const { return pixelDepth; }

 private:
  std::int32_t pixelDepth;
};
