// The reader of Windows device-independent bitmap files (extensions bmp, rle, dib).
#pragma once

#include "platform/bitmap.h"

class TBmpGraphic : public TBitmap {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }
  // Reads a bitmap file from the stream's position. On failure raises
  // EInvalidGraphic (bad header or data), EReadError (data ends early) or
  // EOutOfMemory (size beyond the bitmap memory limit) and keeps its old state.
  void LoadFromStream(TStream& stream) override;
};
