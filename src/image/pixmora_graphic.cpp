#include "image/pixmora_graphic.h"

const TGraphicClass TPixmoraGraphic::GraphicClass{"TPixmoraGraphic", &TBitmap::GraphicClass, nullptr};
