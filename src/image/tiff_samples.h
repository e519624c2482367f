// From the samples a TIFF file stores to bitmap pixels: the colour manager's
// description of each photometric interpretation, the palette, undoing
// horizontal differencing, dropping samples the colour does not read, and
// YCbCr to RGB; the colour manager then brings every depth to the bitmap's.
//
// Contract: Describe raises what the colour manager raises for a sample width
// or count it refuses (EColorConversionError); SetPalette raises EInvalidGraphic
// with the invalid-palette message for a missing or short colour map and
// EReadError when the map runs past the end of the file; ConvertRows raises
// EColorConversionError when the description has no row routine.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/deep_samples.h"
#include "image/tiff_layout.h"

class TBitmap;
class TColorManager;

namespace TiffReader {

class TTiffDirectory;
class TYCbCrConversion;

// Row buffers of one thread's conversion, kept from one strip to the next.
struct TSampleRows {
  std::vector<std::uint8_t> picked;
  std::vector<std::uint8_t> rgb;
  std::vector<std::vector<std::uint8_t>> widened;
  std::vector<std::uint8_t> predictor;
};

class TTiffSamples {
 public:
  TTiffSamples(const TTiffLayout& layout, TColorManager& manager, TBitmap& bitmap);
  ~TTiffSamples();

  // Sets the manager's source and target descriptions and the bitmap's pixel
  // format from them.
  void Describe();
  // Gives an indexed bitmap its palette: the colour map, or a grey ramp.
  void SetPalette(const TTiffDirectory& directory);
  // Reads the conversion of a YCbCr picture's fields; other pictures need none.
  void ReadYCbCr(const TTiffDirectory& directory);
  // Tells whether several threads may convert rows at once.
  bool ConvertsOnThreads();
  // Converts `rows` rows of the plane buffers (each planeRowSize bytes a row),
  // undoing the predictor in place unless predictorUndone, into the bitmap from
  // row firstRow on. Calls for different rows may run at once once
  // ConvertsOnThreads said so.
  void ConvertRows(std::uint32_t firstRow, std::uint32_t rows, std::vector<std::vector<std::uint8_t>>& planes,
                   TSampleRows& scratch, bool predictorUndone = false) const;
  // Undoes the predictor in place on a row of `pixels` pixels of one plane
  // (tiles undo it within each tile's rows).
  void UndoPredictor(std::uint8_t* row, std::uint32_t pixels) const;
  void UndoPredictor(std::uint8_t* row, std::uint32_t pixels, std::vector<std::uint8_t>& scratch) const;
  // Keeps the picture's 16-bit samples as its rows are converted, when the run
  // wants them and the picture has them; call once the bitmap has its size.
  void KeepDeepSamples();
  const std::shared_ptr<TDeepSamples>& DeepSamples() const { return deep; }

 private:

  const TTiffLayout& layout;
  TColorManager& manager;
  TBitmap& bitmap;
  std::unique_ptr<TYCbCrConversion> ycbcr;
  std::shared_ptr<TDeepSamples> deep;
};

}  // namespace TiffReader
