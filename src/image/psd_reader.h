// The reader of PSD files (extensions psd and pdd).
#pragma once

#include "image/pixmora_graphic.h"

class TPSDGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads the merged image of a PSD or large-document file from the stream's
  // position. Refused files raise EInvalidGraphic with the reader's messages, a
  // file that ends before the data it declares EReadError "Stream read error", a
  // depth or channel count the colour manager has no routine for
  // EColorConversionError, and a size beyond the bitmap memory limit EOutOfMemory.
  void Decode(TStream& stream, TBitmap& target) override;
};
