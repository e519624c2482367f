// Run-length packets of Targa image types 9, 10 and 11.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "image/decoder.h"

class TTargaRLEDecoder : public TDecoder {
 public:
  // pixelDepth: the Targa pixel depth in bits, 8, 15, 16, 24 or 32.
  explicit TTargaRLEDecoder(std::int32_t pixelDepth);

  // Both Expand forms write whole pixels of the depth's bytes per pixel (1, 2, 3
  // or 4) into `output`: output.size() / bytes per pixel of them, a part pixel at
  // its end is left alone. `produced` counts bytes, a whole number of pixels.
  // Any other depth writes and consumes nothing.

  // One row whose packets end at the row's end. A packet that runs past the row
  // is consumed whole and only the pixels that fit are written; `consumed` reaches
  // just behind the last byte taken.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

  // The packets of a whole picture expanded piece by piece, where a packet may
  // run on from one row into the next: fills the output until it is full or the
  // input holds nothing more to write, and keeps a packet the output cut short
  // for the next call. Only whole units are consumed (a run packet's header with
  // its pixel value, a raw packet's header, whole pixels of a raw packet), so the
  // input bytes after `consumed` belong to the next call, with more input behind
  // them when there is more. StartExpand forgets a packet still open.
  TExpandResult ExpandPiece(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
  void StartExpand() override;

  // What ExpandPiece does over pixels pixels, writing nothing: the same bytes are
  // consumed and `produced` counts the bytes it would have written.
  TExpandResult SkipPiece(std::span<const std::uint8_t> input, std::size_t pixels);

  // The packet still open between two calls, so that expanding can start again
  // from a place found earlier: Resume with a packet OpenPacket gave, and the
  // input from where that call's consumed bytes ended.
  struct TOpenPacket {
    std::int32_t pixels = 0;
    bool run = false;
    std::array<std::uint8_t, 4> value{};
  };
  TOpenPacket OpenPacket() const { return {pendingPixels, pendingRun, runValue}; }
  void Resume(const TOpenPacket& packet) {
    pendingPixels = packet.pixels;
    pendingRun = packet.run;
    runValue = packet.value;
  }

  std::int32_t PixelDepth() const { return pixelDepth; }

 private:
  // ExpandPiece over pixels pixels, writing them at output unless it is null.
  TExpandResult Walk(std::span<const std::uint8_t> input, std::uint8_t* output, std::size_t pixels);

  std::int32_t pixelDepth;
  std::int32_t pendingPixels = 0;         // pixels of the open packet not written yet
  bool pendingRun = false;                // the open packet repeats runValue
  std::array<std::uint8_t, 4> runValue{};  // the pixel an open run repeats
};
