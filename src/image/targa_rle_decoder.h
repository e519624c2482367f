// Run-length packets of Targa image types 9, 10 and 11.
#pragma once

#include <array>
#include <cstdint>

#include "image/decoder.h"

class TTargaRLEDecoder : public TDecoder {
 public:
  // pixelDepth: the Targa pixel depth in bits, 8, 15, 16, 24 or 32.
  explicit TTargaRLEDecoder(std::int32_t pixelDepth);

  // One row whose packets end at the row's end. unpackedSize counts pixels: the
  // target holds unpackedSize × bytes per pixel bytes. A packet that runs past the
  // row is consumed whole and only the pixels that fit are written. Leaves source
  // just behind the last byte consumed; target does not move. Any other depth
  // writes nothing.
  void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
              std::int32_t unpackedSize) override;

  // The packets of a whole picture expanded piece by piece, where a packet may
  // run on from one row into the next: fills the target (unpackedSize pixels)
  // until it is full or the input holds nothing more to write, and keeps a packet
  // the target cut short for the next call. Only whole units are consumed (a run
  // packet's header with its pixel value, a raw packet's header, whole pixels of
  // a raw packet), so bytes left at source belong to the next call, with more
  // input behind them when there is more. source moves past the bytes consumed,
  // target past the pixels written. StartExpand forgets a packet still open. Any
  // other depth writes and consumes nothing.
  void ExpandPiece(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                   std::int32_t unpackedSize);
  void StartExpand() override;

  std::int32_t PixelDepth() const { return pixelDepth; }

 private:
  std::int32_t pixelDepth;
  std::int32_t pendingPixels = 0;         // pixels of the open packet not written yet
  bool pendingRun = false;                // the open packet repeats runValue
  std::array<std::uint8_t, 4> runValue{};  // the pixel an open run repeats
};
