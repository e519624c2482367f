// What the picture-reader tests share: loading bytes held in memory, the
// failure a load raises, and the colour of a pixel whatever the bitmap's format.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/exception.h"
#include "platform/graphic.h"
#include "platform/stream.h"

namespace reader_testing {

// Loads a picture from bytes as the reader would from a file.
inline void Load(TGraphic& graphic, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(bytes));
  graphic.LoadFromStream(stream);
}

// The message of the failure a fresh picture raises on loading, or "" when it loads.
template <typename TReaderGraphic, typename TFailure = Exception>
std::string LoadError(const std::vector<std::uint8_t>& bytes) {
  TReaderGraphic graphic;
  try {
    Load(graphic, bytes);
  } catch (const TFailure& error) {
    return error.what();
  }
  return "";
}

// A palette entry as {red, green, blue}, for comparing with a list.
inline std::vector<int> Rgb(const TPaletteEntry& entry) { return {entry.red, entry.green, entry.blue}; }

struct TRgb {
  int red, green, blue;
  bool operator==(const TRgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TRgb& color) {
  return out << "(" << color.red << "," << color.green << "," << color.blue << ")";
}

inline TRgb Grey(int value) { return TRgb{value, value, value}; }

// The colour a pixel shows, through the palette where the format has one.
inline TRgb PixelOf(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  auto fromPalette = [&](std::uint32_t index) {
    const TPaletteEntry& entry = bitmap.Palette().at(index);
    return TRgb{entry.red, entry.green, entry.blue};
  };
  switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case TPixelFormat::pf8bit: return fromPalette(row[x]);
    case TPixelFormat::pf24bit: return TRgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case TPixelFormat::pf32bit: return TRgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    default: return TRgb{-1, -1, -1};
  }
}

}  // namespace reader_testing
