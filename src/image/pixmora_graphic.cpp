#include "image/pixmora_graphic.h"

const TGraphicClass TPixmoraGraphic::GraphicClass{"TPixmoraGraphic", &TBitmap::GraphicClass, nullptr};

void TPixmoraGraphic::LoadFromStream(TStream& stream) {
  ResetColorManager();
  // The picture is built apart and taken over only when complete, so a failed
  // load leaves this bitmap as it was.
  TBitmap loaded;
  Decode(stream, loaded);
  Assign(std::move(loaded));
}
