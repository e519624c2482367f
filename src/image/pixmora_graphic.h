// The base of the picture readers of this subsystem: a bitmap together with the
// colour manager that turns the rows a file stores into the bitmap's pixels.
#pragma once

#include "image/color_manager.h"
#include "platform/bitmap.h"

class TPixmoraGraphic : public TBitmap {
 public:
  // Abstract: only the reader classes deriving from it are created by extension.
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

  TColorManager& ColorManager() { return colorManager_; }
  const TColorManager& ColorManager() const { return colorManager_; }

 protected:
  // Back to the settings of a new manager, so a second load on the same graphic
  // does not inherit the first file's gamma or sample description.
  void ResetColorManager() { colorManager_ = TColorManager(); }

 private:
  TColorManager colorManager_;
};
