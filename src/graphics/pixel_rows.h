// Conversion of bitmap rows between the pixel formats and blue-green-red triples;
// shared by the bitmap's format conversion and the canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Writes width blue-green-red triples for a row; palette indexes without an
// entry give black.
void DecodeRow(TPixelFormat format, const TPalette& palette, const std::uint8_t* row, int width,
               std::uint8_t* bgr);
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
