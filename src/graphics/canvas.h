// Drawing on a bitmap: rectangles, text and other pictures. Every pixel format
// of the bitmap is drawn on; palette formats receive the nearest palette entry.
// Drawing is clipped to the bitmap, so any coordinates are safe.
#pragma once

#include <string>

#include "graphics/color.h"
#include "graphics/font.h"

class TBitmap;
class TGraphic;

// Right and bottom are exclusive: {0, 0, 2, 2} covers four pixels.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

struct TBrush {
  TColor Color = clWhite;
};

struct TPen {
  TColor Color = clBlack;
};

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush& Brush() { return brush_; }
  TPen& Pen() { return pen_; }
  TFont& Font() { return font_; }

  // Fills the rectangle with the brush colour.
  void FillRect(const TRect& rect);
  // Draws the text with its top-left corner at (x, y) in the font's colour on a
  // rectangle of the brush colour (TextWidth by TextHeight). Without a usable
  // font nothing is drawn.
  void TextOut(int x, int y, const std::string& text);
  // The text's size in pixels with the font; 0 without a usable font.
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  // Draws a graphic with its top-left corner at (x, y) at its own size; a bitmap
  // is copied pixel for pixel (its transparency is not applied).
  void Draw(int x, int y, const TGraphic& graphic);
  void DrawBitmap(int x, int y, const TBitmap& source);

  // The colour of one pixel; a pixel outside the bitmap gives 0xFFFFFFFF.
  TColor Pixel(int x, int y) const;
  // Sets one pixel; outside the bitmap nothing happens.
  void SetPixel(int x, int y, TColor color);

 private:
  TBitmap& bitmap_;
  TBrush brush_;
  TPen pen_;
  TFont font_;
};
