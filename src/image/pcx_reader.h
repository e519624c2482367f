// The reader of PCX files (extensions pcx, pcc and scr).
#pragma once

#include "image/pixmora_graphic.h"

class TPCXGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads a PCX file from the stream's position. A wrong manufacturer byte, a
  // variant outside the reader's table, a window or line length that cannot
  // hold the picture, and a picture larger than the rest of the file could fill
  // raise EInvalidGraphic "Cannot load image. Invalid or unexpected PCX or SCR
  // image format."; bits or planes the colour manager refuses raise its
  // EColorConversionError; a combination without a bitmap format raises
  // EInvalidGraphic "Invalid color format in PCX file."; a file that ends inside
  // the header EReadError; a size beyond the bitmap memory limit EOutOfMemory.
  // Rows that run-length data leaves short are black.
  void Decode(TStream& stream, TBitmap& target) override;
};
