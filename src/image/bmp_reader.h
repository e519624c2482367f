// The reader of Windows device-independent bitmap files (extensions bmp, rle, dib).
#pragma once

#include "image/pixmora_graphic.h"

class TBmpGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads a bitmap file from the stream's position. On failure raises
  // EInvalidGraphic (bad header or data), EReadError (data ends early) or
  // EOutOfMemory (size beyond the bitmap memory limit). The colour manager is
  // not used: the file's rows already have the bitmap's layout.
  void Decode(TStream& stream, TBitmap& target) override;
};
