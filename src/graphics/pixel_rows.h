// Conversion of bitmap rows between the pixel formats and blue-green-red triples;
// shared by the bitmap's format conversion and the canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/palette.h"
#include "graphics/pixel_format.h"

namespace pixel_rows {

inline bool IsPaletteFormat(TPixelFormat format) {
  return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit || format == TPixelFormat::pf8bit;
}

// Finds the palette entry closest to a colour (squared distance), remembering
// recent answers because pictures repeat their colours.
class TNearestColor {
 public:
  explicit TNearestColor(const TPalette& palette);
  std::uint8_t Nearest(std::uint8_t blue, std::uint8_t green, std::uint8_t red);

 private:
  static constexpr std::size_t CacheSize = 4096;
  const TPalette& palette_;
  std::array<std::uint32_t, CacheSize> keys_{};
  std::array<std::uint8_t, CacheSize> answers_{};
};

// Writes rows of one format and palette as blue-green-red triples; palette
// indexes without an entry give black. The palette's colours are looked up once,
// when the decoder is made, not for every row: make one per picture.
class TRowDecoder {
 public:
  TRowDecoder(TPixelFormat format, const TPalette& palette);
  // Writes width triples for row.
  void Decode(const std::uint8_t* row, int width, std::uint8_t* bgr) const;
  // Two decoders are equal when they give the same triples for every row.
  bool operator==(const TRowDecoder&) const = default;

 private:
  void DecodeOneBit(const std::uint8_t* row, int width, std::uint8_t* bgr) const;

  TPixelFormat format_;
  // The colour of each index of the palette formats.
  std::array<std::array<std::uint8_t, 3>, 256> colours_{};
  // One bit a pixel: the eight triples each byte value stands for.
  std::vector<std::uint8_t> byteTriples_;
};
// Fills a whole row (rowBytes, padding and unused bits zero) from triples; palette
// formats take the nearest entry.
void EncodeRow(TPixelFormat format, TNearestColor& matcher, const std::uint8_t* bgr, int width,
               std::uint8_t* row, std::size_t rowBytes);

// One byte per pixel for the palette formats.
void DecodeIndexes(TPixelFormat format, const std::uint8_t* row, int width, std::uint8_t* indexes);
void EncodeIndexes(TPixelFormat format, const std::uint8_t* indexes, int width, std::uint8_t* row,
                   std::size_t rowBytes);

// Single pixels, for drawing.
void ReadPixel(TPixelFormat format, const TPalette& palette, const std::uint8_t* row, int x, std::uint8_t* bgr);
void WritePixel(TPixelFormat format, TNearestColor& matcher, std::uint8_t* row, int x, const std::uint8_t* bgr);

}  // namespace pixel_rows
