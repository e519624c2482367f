#pragma once

#include <cstdint>
#include <vector>

struct TPaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A palette of at most 256 entries; the bitmap that receives it owns it.
using TPalette = std::vector<TPaletteEntry>;
