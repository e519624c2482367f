// The reader of TIFF files (extensions tiff, tif and fax).
#pragma once

#include "image/pixmora_graphic.h"

class TTIFFGraphic : public TPixmoraGraphic {
 public:
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

 protected:
  // Reads the first image of a TIFF file from the stream's position. Refused
  // files raise EInvalidGraphic with the reader's messages, a header, directory,
  // field array or colour map that runs past the end of the file EReadError
  // "Stream read error", a sample description the colour manager has no routine
  // for EColorConversionError, bad LZW data EDecodeError, and a size beyond the
  // bitmap memory limit EOutOfMemory. Strip data that is short raises nothing:
  // the rows it leaves unfilled stay black (zero). A picture stored turned or
  // mirrored (Orientation 2 to 8) reports no rows to a rows watcher: its rows
  // are final only once it is upright.
  void Decode(TStream& stream, TBitmap& target) override;
};
