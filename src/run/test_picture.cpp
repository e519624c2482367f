/*
 * Draws a fixed diagnostic picture into the caller's bitmap, replacing its format and size, with a
 * title and the current time centred on it.
 */
#include "run/test_picture.h"

#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "graphics/color.h"
#include "util/date_time.h"

namespace {

const int PictureSize = 512;

// Draws a text centred on the picture, shifted down by offsetY pixels.
void DrawCentred(TCanvas& canvas, const std::string& text, int fontSize, int offsetY) {
  canvas.Font().Size = fontSize;
  // A text 100 pixels wide starts at (512 - 100) / 2 = 206.
  int x = (PictureSize - canvas.TextWidth(text)) / 2;
  int y = (PictureSize - canvas.TextHeight(text)) / 2 + offsetY;
  canvas.TextOut(x, y, text);
}

}  // namespace

void DrawTestPicture(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(PictureSize, PictureSize);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().Color = clBlack;
  canvas.FillRect({0, 0, PictureSize, PictureSize});
  canvas.Font().Color = clRed;
  DrawCentred(canvas, "Tavrune.Debug", 28, 0);
  // Shifted 36 pixels below the middle to stay clear of the larger title.
  DrawCentred(canvas, FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", ReadLocalClock()), 16, 36);
}
