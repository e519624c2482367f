// The reader of Truevision Targa files (extensions win, vst, vda, tga, icb).
#pragma once

#include "image/pixmora_graphic.h"

class TTargaGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads a Targa file from the stream's position. A header this reader does not
  // handle, a picture larger than the rest of the file could fill and a short
  // uncompressed row raise EInvalidGraphic "Cannot load image. Invalid or
  // unexpected Targa image format."; a file that ends inside the header, image ID
  // or colour map raises EReadError; a size beyond the bitmap memory limit
  // EOutOfMemory. Run-length packets may run on from one row into the next;
  // pixels past the picture's end are dropped, and run-length data that ends
  // early leaves the remaining pixels black.
  void Decode(TStream& stream, TBitmap& target) override;
};
