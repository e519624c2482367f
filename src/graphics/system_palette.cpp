/*
 * Gives the palette formats their starting colours and entry limits, building a new palette on
 * every call, so callers may change theirs freely.
 */
#include "graphics/system_palette.h"

TPalette SystemPalette16() {
  return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
          {0, 128, 128},   {128, 128, 128}, {192, 192, 192}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

TPalette DefaultPalette(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return {{0, 0, 0}, {255, 255, 255}};
    case TPixelFormat::pf4bit: return SystemPalette16();
    case TPixelFormat::pf8bit: {
      TPalette grey(256);
      // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the
      // loop; index 200 gives {200, 200, 200}.
      for (int index = 0; index < 256; ++index) {
        auto level = static_cast<std::uint8_t>(index);
        grey[index] = {level, level, level};
      }
      return grey;
    }
    default: return {};
  }
}

int PaletteCapacity(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 2;
    case TPixelFormat::pf4bit: return 16;
    case TPixelFormat::pf8bit: return 256;
    default: return 0;
  }
}
