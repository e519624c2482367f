// The reader of PNG files (extension png).
#pragma once

#include "image/pixmora_graphic.h"

class TPNGGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }
  // Reads a PNG file from the stream's position into this bitmap. Refused files
  // raise EInvalidGraphic with the reader's messages, a file that ends early
  // EReadError "Stream read error", and a size beyond the bitmap memory limit
  // EOutOfMemory; the bitmap then keeps the state it had.
  void LoadFromStream(TStream& stream) override;
};
