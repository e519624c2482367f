// The reader of PNG files (extension png).
#pragma once

#include "image/pixmora_graphic.h"

class TPNGGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads a PNG file from the stream's position. Refused files raise
  // EInvalidGraphic with the reader's messages, a file that ends early
  // EReadError "Stream read error", and a size beyond the bitmap memory limit
  // EOutOfMemory.
  void Decode(TStream& stream, TBitmap& target) override;
};
