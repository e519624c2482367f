#include "image/pixmora_graphic.h"

#include "graphics/rows_watcher.h"

const TGraphicClass TPixmoraGraphic::GraphicClass{"TPixmoraGraphic", &TBitmap::GraphicClass, nullptr};

void TPixmoraGraphic::LoadFromStream(TStream& stream) {
  ResetColorManager();
  warnings_.clear();
  // The picture is built apart and taken over only when complete, so a failed
  // load leaves this bitmap as it was.
  TBitmap loaded;
  loaded.SetRowsWatcher(RowsWatcher());
  try {
    Decode(stream, loaded);
  } catch (...) {
    // Whoever reads the rows as they come must be done before they go.
    if (RowsWatcher() != nullptr) RowsWatcher()->RowsAbandoned();
    throw;
  }
  Assign(std::move(loaded));
}
