/*
 * Checks drawing on a bitmap's canvas: filled rectangles, text and copying one bitmap onto
 * another, with results read back through single pixels or raw rows. Much of it concerns edges,
 * such as clipping, exclusive right and bottom borders, and coordinates near the integer limits.
 * Tests that depend on real glyphs or their measurements are skipped where the DejaVu font file is
 * absent.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/system_palette.h"

namespace {

bool DejaVuInstalled() {
  return std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

// Leaves the brush black as a side effect, which later fills and text backgrounds use until a test
// picks another colour. The returned reference is the caller's own bitmap.
TBitmap& BlackPicture(TBitmap& bitmap, int width, int height) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  bitmap.Canvas().Brush().Color = clBlack;
  bitmap.Canvas().FillRect({0, 0, width, height});
  return bitmap;
}

TEST(Canvas, FillRectIsClippedAndExclusiveAtRightAndBottom) {
  TBitmap bitmap;
  BlackPicture(bitmap, 6, 5);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().Color = RGBToColor(10, 20, 30);
  // Clipped to columns 0 and 1 and rows 2 to 4; column 2 is the exclusive right edge and stays
  // black.
  canvas.FillRect({-3, 2, 2, 100});
  EXPECT_EQ(canvas.Pixel(0, 2), RGBToColor(10, 20, 30));
  EXPECT_EQ(canvas.Pixel(1, 4), RGBToColor(10, 20, 30));
  EXPECT_EQ(canvas.Pixel(2, 2), clBlack);
  EXPECT_EQ(canvas.Pixel(0, 1), clBlack);
  EXPECT_EQ(bitmap.ScanLine(3)[0], 30);  // blue byte first
  EXPECT_EQ(bitmap.ScanLine(3)[2], 10);
  // The width of this rectangle does not fit in an int, so the edges have to be clipped before any
  // subtraction.
  canvas.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
  EXPECT_EQ(canvas.Pixel(5, 4), RGBToColor(10, 20, 30));
  // Reading outside the bitmap yields this marker value instead of failing.
  EXPECT_EQ(canvas.Pixel(6, 0), 0xFFFFFFFFu);
}

TEST(Canvas, FillOnPaletteBitmapUsesNearestEntry) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf4bit);
  bitmap.SetSize(3, 1);
  bitmap.Canvas().Brush().Color = RGBToColor(250, 5, 5);
  bitmap.Canvas().FillRect({1, 0, 3, 1});
  // Pixel 0 keeps index 0 in the high nibble and pixel 1 gets 9 in the low one; pixel 2 is the
  // high nibble of the next byte.
  EXPECT_EQ(bitmap.ScanLine(0)[0], 0x09);  // entry 9 of the system palette is red
  EXPECT_EQ(bitmap.ScanLine(0)[1], 0x90);
}

TEST(Canvas, TextIsMeasuredAndDrawnInTheFontColour) {
  if (!DejaVuInstalled()) GTEST_SKIP() << "no DejaVu font";
  TBitmap bitmap;
  BlackPicture(bitmap, 400, 100);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font().Size = 28;
  canvas.Font().Color = clRed;
  const std::string text = "Tavrune.Debug";
  int width = canvas.TextWidth(text), height = canvas.TextHeight(text);
  EXPECT_GT(width, 100);
  EXPECT_LT(width, 400);
  // 28 points at 96 dpi is about 37 pixels of em; the line is a little taller.
  EXPECT_GE(height, 37);
  EXPECT_LE(height, 50);
  canvas.TextOut(10, 20, text);
  int redPixels = 0, strayPixels = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) {
      TColor colour = canvas.Pixel(x, y);
      // The measured box, exclusive at right and bottom like a rectangle, so this ties TextWidth
      // and TextHeight to what TextOut really paints.
      bool inside = x >= 10 && x < 10 + width && y >= 20 && y < 20 + height;
      if (colour != clBlack) {
        if (!inside) ++strayPixels;
        // Red text blended over the black brush varies only in the red channel, even at smoothed
        // glyph edges.
        EXPECT_EQ(ColorGreen(colour), 0);
        EXPECT_EQ(ColorBlue(colour), 0);
        if (ColorRed(colour) == 255) ++redPixels;
      }
    }
  EXPECT_GT(redPixels, 200);
  EXPECT_LT(strayPixels, 20);  // at most a glyph's overhang
  // Measurements must follow a changed size on the same canvas and not reuse those of the earlier
  // one.
  canvas.Font().Size = 16;
  EXPECT_LT(canvas.TextWidth(text), width);
  EXPECT_LT(canvas.TextHeight(text), height);
}

TEST(Canvas, TextOutIsOpaqueOnTheBrushColour) {
  if (!DejaVuInstalled()) GTEST_SKIP() << "no DejaVu font";
  TBitmap bitmap;
  BlackPicture(bitmap, 200, 60);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().Color = clBlue;
  canvas.Font().Color = clWhite;
  canvas.Font().Size = 12;
  canvas.TextOut(5, 5, "  ");  // blanks draw only their background
  int width = canvas.TextWidth("  ");
  ASSERT_GT(width, 0);
  EXPECT_EQ(canvas.Pixel(5, 5), clBlue);
  // The last pixel inside the background box; the one just right of its top edge must remain
  // black.
  EXPECT_EQ(canvas.Pixel(5 + width - 1, 5 + canvas.TextHeight("  ") - 1), clBlue);
  EXPECT_EQ(canvas.Pixel(5 + width, 5), clBlack);
}

TEST(Canvas, UnusableFontSizesMeasureZeroAndDrawNothing) {
  TBitmap bitmap;
  BlackPicture(bitmap, 50, 50);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Font().Size = 0;
  EXPECT_EQ(canvas.TextWidth("abc"), 0);
  EXPECT_EQ(canvas.TextHeight("abc"), 0);
  // White would reveal a background box, so the black pixel shows that a zero size paints nothing
  // at all.
  canvas.Brush().Color = clWhite;
  canvas.TextOut(0, 0, "abc");
  EXPECT_EQ(canvas.Pixel(0, 0), clBlack);
  canvas.Font().Size = 10;
  canvas.Font().Name = "No Such Font Family";
  // fontconfig substitutes a face; either way nothing may fail.
  canvas.TextOut(-1000, INT32_MAX - 5, "\xff\xfe odd bytes");
  // There is no expectation here: the test passes if positions at the integer limits and bytes
  // that are not valid UTF-8 cause no exception or crash.
  canvas.TextOut(INT32_MIN, INT32_MIN, "x");
}

TEST(Canvas, DrawCopiesABitmapClippedAndConverted) {
  TBitmap target;
  BlackPicture(target, 5, 5);
  TBitmap source;
  source.SetPixelFormat(TPixelFormat::pf8bit);
  source.SetSize(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) source.ScanLine(y)[x] = static_cast<std::uint8_t>(100 + 10 * y + x);
  // Row -1 cuts off the source's first row, so target (3, 0) shows source (0, 1), grey 110, and
  // target (4, 1) shows source (1, 2), grey 121. Source column 2 falls beyond the right edge.
  target.Canvas().Draw(3, -1, source);
  EXPECT_EQ(target.Canvas().Pixel(3, 0), RGBToColor(110, 110, 110));
  EXPECT_EQ(target.Canvas().Pixel(4, 1), RGBToColor(121, 121, 121));
  EXPECT_EQ(target.Canvas().Pixel(2, 0), clBlack);
  EXPECT_EQ(target.Canvas().Pixel(3, 2), clBlack);
  target.Canvas().Draw(INT32_MAX, INT32_MIN, source);
  // Drawing a bitmap onto itself reads the original pixels.
  target.Canvas().Draw(1, 0, target);
  // Pixel (4, 0) was 111 and takes the old value of (3, 0). Copying left to right in place would
  // have overwritten (3, 0) with black first.
  EXPECT_EQ(target.Canvas().Pixel(4, 0), RGBToColor(110, 110, 110));
}

}  // namespace
