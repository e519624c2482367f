#pragma once

#include <cstdint>

// Pixel formats of a bitmap. Rows of 24 bits hold blue, green, red bytes; rows of
// 32 bits blue, green, red and a fourth byte; formats up to 8 bits index a palette.
enum class TPixelFormat { pfCustom, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// Bits per pixel of a format; 0 for pfCustom.
inline int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf32bit: return 32;
    case TPixelFormat::pfCustom: break;
  }
  return 0;
}
