// Text measuring and rendering for the canvas: FreeType draws the glyphs of the
// face the platform finds for the font's name (fontconfig on Linux; the font built
// into the executable on Windows). Any failure (no font, a face
// FreeType cannot open, a glyph it cannot render) makes the text measure 0 and
// draw nothing; it never raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "graphics/color.h"

struct TFont {
  std::string Name = "DejaVu Sans";
  // Points at 96 pixels per inch; sizes outside 1..1000 measure 0 and draw nothing.
  int Size = 10;
  TColor Color = clBlack;
};

struct TTextExtent {
  int width = 0;   // sum of the glyph advances in pixels
  int height = 0;  // ascent plus descent of the face in pixels
  int ascent = 0;  // pixels from the top of the text to its baseline
};

// Text is taken as UTF-8 when it is valid UTF-8, else one character per byte
// (ISO 8859-1).
TTextExtent MeasureText(const TFont& font, const std::string& text);

// Calls plot(x, y, coverage) for every pixel the text covers, with (0, 0) the
// top-left corner of its extent and coverage 1..255. Gives false when no font is
// available.
bool RenderText(const TFont& font, const std::string& text,
                const std::function<void(int x, int y, std::uint8_t coverage)>& plot);
