#include "run/test_picture.h"

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "util/date_time.h"

namespace {

const int PictureSize = 512;
const std::uint32_t Black = 0x000000;
const std::uint32_t Red = 0xFF0000;

// Draws a text centred on the picture, shifted down by offsetY pixels.
void DrawCentred(TCanvas& canvas, const std::string& text, int fontSize, int offsetY) {
  canvas.Font().Size = fontSize;
  int x = (PictureSize - canvas.TextWidth(text)) / 2;
  int y = (PictureSize - canvas.TextHeight(text)) / 2 + offsetY;
  canvas.TextOut(x, y, text);
}

}  // namespace

void DrawTestPicture(TBitmap& bitmap) {
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(PictureSize, PictureSize);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush().Color = Black;
  canvas.FillRect({0, 0, PictureSize, PictureSize});
  canvas.Font().Color = Red;
  DrawCentred(canvas, "Tavrune.Debug", 28, 0);
  DrawCentred(canvas, FormatLocalTime("yyyy-MM-dd hh:nn:ss.zzz", ReadLocalClock()), 16, 36);
}
