/*
 * Draws rectangles, text, single pixels and other pictures into the rows of one bitmap.
 * Coordinates are clipped first, since ScanLine raises for a row outside the bitmap. Pixels then
 * go in as a plain byte copy where the formats allow it, or as blue, green, red triples that
 * pixel_rows fits to the target format and palette. Size, format and palette are asked of the
 * bitmap at each call, so it may change between two calls.
 */
#include "graphics/canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "platform/checked_size.h"
#include "graphics/pixel_rows.h"

namespace {

void ColorToBgr(TColor color, std::uint8_t* bgr) {
  bgr[0] = ColorBlue(color);
  bgr[1] = ColorGreen(color);
  bgr[2] = ColorRed(color);
}

// Text placed at x = 2147483600 with a width of 100 would pass the int range; the edge stops at
// 2147483647 and FillRect clips it.
int SaturatingAdd(int base, int extent) {
  long long sum = static_cast<long long>(base) + extent;
  return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

// Coverage 0 gives the background and 255 the foreground exactly; adding 127 rounds to nearest.
// Background 100, foreground 200 and coverage 128 give 38427 / 255 = 150.
std::uint8_t Blend(std::uint8_t background, std::uint8_t foreground, unsigned coverage) {
  return static_cast<std::uint8_t>((background * (255 - coverage) + foreground * coverage + 127) / 255);
}

}  // namespace

void TCanvas::FillRect(const TRect& rect) {
  int left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
  int right = std::min(rect.Right, bitmap_.Width()), bottom = std::min(rect.Bottom, bitmap_.Height());
  // Right and bottom are exclusive, so an empty or inverted rectangle, or one wholly outside, ends
  // here.
  if (left >= right || top >= bottom) return;
  std::uint8_t bgr[3];
  ColorToBgr(brush_.Color, bgr);
  TPixelFormat format = bitmap_.PixelFormat();
  // 24-bit rows already hold the brush's three bytes in this order, so no colour matching is
  // needed.
  if (format == TPixelFormat::pf24bit) {
    for (int y = top; y < bottom; ++y) {
      std::uint8_t* at = bitmap_.ScanLine(y) + static_cast<std::size_t>(left) * 3;
      for (int x = left; x < right; ++x, at += 3) std::memcpy(at, bgr, 3);
    }
    return;
  }
  pixel_rows::TNearestColor matcher(bitmap_.Palette());
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = bitmap_.ScanLine(y);
    for (int x = left; x < right; ++x) pixel_rows::WritePixel(format, matcher, row, x, bgr);
  }
}

int TCanvas::TextWidth(const std::string& text) { return MeasureText(font_, text).width; }

int TCanvas::TextHeight(const std::string& text) { return MeasureText(font_, text).height; }

void TCanvas::TextOut(int x, int y, const std::string& text) {
  TTextExtent extent = MeasureText(font_, text);
  if (extent.height == 0) return;
  // The box behind the text gets the brush colour first, because the glyphs are blended with
  // whatever the pixels hold.
  FillRect({x, y, SaturatingAdd(x, extent.width), SaturatingAdd(y, extent.height)});
  std::uint8_t foreground[3];
  ColorToBgr(font_.Color, foreground);
  TPixelFormat format = bitmap_.PixelFormat();
  const int width = bitmap_.Width(), height = bitmap_.Height();
  pixel_rows::TNearestColor matcher(bitmap_.Palette());
  RenderText(font_, text, [&](int glyphX, int glyphY, std::uint8_t coverage) {
    long pixelX = static_cast<long>(x) + glyphX, pixelY = static_cast<long>(y) + glyphY;
    // Each glyph pixel is clipped by itself, so text hanging over an edge is drawn in part.
    if (pixelX < 0 || pixelY < 0 || pixelX >= width || pixelY >= height) return;
    std::uint8_t* row = bitmap_.ScanLine(static_cast<int>(pixelY));
    std::uint8_t pixel[3];
    // The pixel is read back each time, so where glyphs overlap the later one blends over the
    // earlier.
    pixel_rows::ReadPixel(format, bitmap_.Palette(), row, static_cast<int>(pixelX), pixel);
    for (int channel = 0; channel < 3; ++channel) pixel[channel] = Blend(pixel[channel], foreground[channel], coverage);
    pixel_rows::WritePixel(format, matcher, row, static_cast<int>(pixelX), pixel);
  });
}

// The graphic decides how it is drawn; a TBitmap comes straight back to DrawBitmap through
// TBitmap::Draw.
void TCanvas::Draw(int x, int y, const TGraphic& graphic) { graphic.Draw(*this, x, y); }

void TCanvas::DrawBitmap(int x, int y, const TBitmap& source) {
  if (&source == &bitmap_) {
    // Drawing a bitmap onto itself would read rows already overwritten.
    TBitmap copy;
    copy.Assign(source);
    // The copy has another address, so the call goes only one level deep.
    DrawBitmap(x, y, copy);
    return;
  }
  // Bounds in 64 bits: x and y may be anywhere in the int range.
  long long firstColumn = std::max(0LL, -static_cast<long long>(x));
  // Bounds are in source columns. With x = -10, a source 50 wide and a target 30 wide, columns 10
  // to 39 are copied to target columns 0 to 29.
  long long lastColumn = std::min<long long>(source.Width(), static_cast<long long>(bitmap_.Width()) - x);
  long long firstRow = std::max(0LL, -static_cast<long long>(y));
  long long lastRow = std::min<long long>(source.Height(), static_cast<long long>(bitmap_.Height()) - y);
  if (firstColumn >= lastColumn || firstRow >= lastRow) return;
  TPixelFormat sourceFormat = source.PixelFormat(), targetFormat = bitmap_.PixelFormat();
  // Bytes may be copied only if they mean the same colour on both sides, so 8-bit pixels need
  // equal palettes. Pixels of 1 and 4 bits share bytes and always take the slower way.
  bool sameBytes = sourceFormat == targetFormat &&
                   (targetFormat == TPixelFormat::pf24bit || targetFormat == TPixelFormat::pf32bit ||
                    targetFormat == TPixelFormat::pf15bit || targetFormat == TPixelFormat::pf16bit ||
                    (targetFormat == TPixelFormat::pf8bit && source.Palette().size() == bitmap_.Palette().size() &&
                     std::equal(source.Palette().begin(), source.Palette().end(), bitmap_.Palette().begin(),
                                [](const TPaletteEntry& a, const TPaletteEntry& b) {
                                  return a.red == b.red && a.green == b.green && a.blue == b.blue;
                                })));
  if (sameBytes) {
    std::size_t pixelBytes = static_cast<std::size_t>(BitsPerPixel(targetFormat) / 8);
    for (long long row = firstRow; row < lastRow; ++row)
      std::memcpy(bitmap_.ScanLine(static_cast<int>(y + row)) + static_cast<std::size_t>(x + firstColumn) * pixelBytes,
                  source.ScanLine(static_cast<int>(row)) + static_cast<std::size_t>(firstColumn) * pixelBytes,
                  static_cast<std::size_t>(lastColumn - firstColumn) * pixelBytes);
    return;
  }
  std::vector<std::uint8_t> colours(CheckedMultiply(static_cast<std::size_t>(source.Width()), 3));
  pixel_rows::TNearestColor matcher(bitmap_.Palette());
  const pixel_rows::TRowDecoder decoder(sourceFormat, source.Palette());
  for (long long row = firstRow; row < lastRow; ++row) {
    // Decodes the whole source row, so the loop below can index it by source column and write just
    // the visible part.
    decoder.Decode(source.ScanLine(static_cast<int>(row)), source.Width(), colours.data());
    std::uint8_t* target = bitmap_.ScanLine(static_cast<int>(y + row));
    for (long long column = firstColumn; column < lastColumn; ++column)
      pixel_rows::WritePixel(targetFormat, matcher, target, static_cast<int>(x + column), colours.data() + 3 * column);
  }
}

TColor TCanvas::Pixel(int x, int y) const {
  // A point outside gives this value instead of the exception ScanLine would raise; SetPixel
  // ignores such a point.
  if (x < 0 || y < 0 || x >= bitmap_.Width() || y >= bitmap_.Height()) return 0xFFFFFFFF;
  std::uint8_t bgr[3];
  pixel_rows::ReadPixel(bitmap_.PixelFormat(), bitmap_.Palette(), bitmap_.ScanLine(y), x, bgr);
  return RGBToColor(bgr[2], bgr[1], bgr[0]);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= bitmap_.Width() || y >= bitmap_.Height()) return;
  std::uint8_t bgr[3];
  ColorToBgr(color, bgr);
  // Built anew at each call, so larger areas are better filled with FillRect, which makes one for
  // the whole rectangle.
  pixel_rows::TNearestColor matcher(bitmap_.Palette());
  pixel_rows::WritePixel(bitmap_.PixelFormat(), matcher, bitmap_.ScanLine(y), x, bgr);
}

// The bitmap's own canvas is made and destroyed here, beside the drawing it does,
// so that the bitmap itself needs nothing of the canvas but its name.
void TBitmap::TCanvasDeleter::operator()(TCanvas* canvas) const { delete canvas; }

TCanvas& TBitmap::Canvas() {
  // Made at first use. It refers to this bitmap, and neither Assign nor Clear replaces it, so the
  // reference holds as long as the bitmap lives.
  if (!canvas_) canvas_.reset(new TCanvas(*this));
  return *canvas_;
}

void TBitmap::Draw(TCanvas& canvas, int x, int y) const { canvas.DrawBitmap(x, y, *this); }
