// The base of the picture readers of this subsystem: a bitmap together with the
// colour manager that turns the rows a file stores into the bitmap's pixels.
//
// The reader skeleton: LoadFromStream resets the colour manager, lets the
// reader's Decode build the picture in a fresh bitmap, and takes that bitmap over
// only when Decode returns. So every reader
// - starts each load from a new manager (no gamma or sample description left
//   over from an earlier file),
// - decodes into a bitmap that is empty, 24 bits per pixel, without a palette,
//   whose pixels are zero (black) wherever Decode writes none,
// - leaves this graphic exactly as it was when Decode raises (the failure
//   classes and texts are those of image/image_messages.h).
#pragma once

#include <string>
#include <vector>

#include "image/color_manager.h"
#include "graphics/bitmap.h"

class TPixmoraGraphic : public TBitmap {
 public:
  // Abstract: only the reader classes deriving from it are created by extension.
  static const TGraphicClass GraphicClass;

  const TGraphicClass& ClassType() const override { return GraphicClass; }

  TColorManager& ColorManager() { return colorManager_; }
  const TColorManager& ColorManager() const { return colorManager_; }

  // Reads a picture from the stream's position through Decode; on failure raises
  // what Decode raised and keeps the state the graphic had.
  void LoadFromStream(TStream& stream) final;

  // What the last load filled in itself because the file's data ended early or
  // broke, one text per finding ("rows 97 to 255 of 256 filled: ..."); empty
  // for a picture read whole.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // Notes a finding of the load under way.
  void AddWarning(std::string text) { warnings_.push_back(std::move(text)); }

 protected:
  // Builds the picture of the stream into target (a new, empty bitmap). The
  // colour manager has just been reset.
  virtual void Decode(TStream& stream, TBitmap& target) = 0;

  // Back to the settings of a new manager, so a second load on the same graphic
  // does not inherit the first file's gamma or sample description.
  void ResetColorManager() { colorManager_ = TColorManager(); }

 private:
  TColorManager colorManager_;
  std::vector<std::string> warnings_;
};
