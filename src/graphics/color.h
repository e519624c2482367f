// Colours of the canvas and of a bitmap's transparent colour: 0x00RRGGBB.
#pragma once

#include <cstdint>

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0xFF0000;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clBlue = 0x0000FF;

// Each channel is widened to TColor before its shift, so the top byte stays zero: 255, 128, 0
// gives 0xFF8000.
constexpr TColor RGBToColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (TColor{red} << 16) | (TColor{green} << 8) | TColor{blue};
}
constexpr std::uint8_t ColorRed(TColor color) { return static_cast<std::uint8_t>(color >> 16); }
// The narrowing cast drops the channels above: 0xFF8000 shifted by 8 is 0xFF80, which leaves 0x80.
constexpr std::uint8_t ColorGreen(TColor color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t ColorBlue(TColor color) { return static_cast<std::uint8_t>(color); }
