// The bitmap every image reader produces and the driver compresses.
//
// Layout: row 0 is the top row; every row holds RowBytes() bytes, the pixels
// followed by zero padding up to a multiple of 4 bytes. Pixels of 1 and 4 bits
// are packed most significant bits first and index the palette, as do 8-bit
// pixels; 15-bit pixels are little-endian 0RRRRRGGGGGBBBBB words, 16-bit pixels
// RRRRRGGGGGGBBBBB words; 24-bit pixels are blue, green, red bytes and 32-bit
// pixels blue, green, red and a fourth byte (alpha when the source had one).
//
// A new bitmap is empty (0 by 0), 24 bits per pixel, without a palette. Pixel
// memory of one bitmap is capped by SetBitmapMemoryLimit and its pixel count by
// SetBitmapPixelLimit; a size beyond either, or one the system cannot give,
// raises EOutOfMemory "Out of memory" (EPictureTooLarge for the pixel count) and
// leaves the bitmap as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/color.h"
#include "graphics/graphic.h"
#include "graphics/palette.h"
#include "graphics/pixel_format.h"
#include "platform/exception.h"

// Largest number of pixel bytes (rows times RowBytes) one bitmap may hold;
// 1 GiB unless lowered (the fuzzers lower it).
void SetBitmapMemoryLimit(std::size_t bytes);
std::size_t BitmapMemoryLimit();

// Largest number of pixels (width times height) one bitmap may hold, whatever its
// format: the ceiling a user sets for the pictures a run may take on. 200
// million unless set; 0 for none.
inline constexpr std::uint64_t DefaultBitmapPixelLimit = 200'000'000;
void SetBitmapPixelLimit(std::uint64_t pixels);
std::uint64_t BitmapPixelLimit();

// A size beyond the pixel ceiling; it tells the size that was refused.
class EPictureTooLarge : public EOutOfMemory {
 public:
  EPictureTooLarge(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  int width_;
  int height_;
};

struct TDeepSamples;

class TBitmap : public TGraphic {
 public:
  static const TGraphicClass GraphicClass;

  TBitmap();
  ~TBitmap() override;

  const TGraphicClass& ClassType() const override { return GraphicClass; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Sizes keep the pixels where the old and the new size overlap; new pixels are
  // zero (palette index 0, black in the true-colour formats). Negative sizes raise
  // EInvalidGraphic.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);

  TPixelFormat PixelFormat() const { return pixelFormat_; }
  // Converts every pixel to the new format keeping its colour (palette formats
  // take the nearest palette entry; 1/4/8-bit pictures going to a palette format
  // at least as deep keep their indexes and palette; 32-bit targets get a fourth
  // byte of 0). Going to fewer bytes per row (32 -> 24 bits) runs in place and
  // never holds two copies of the pixels; going to more fills a new block.
  // Entering a palette format without a palette installs DefaultPalette.
  // pfCustom raises EInvalidGraphic.
  void SetPixelFormat(TPixelFormat format);

  // The palette is kept for every format but only used by 1, 4 and 8 bits; it
  // holds at most 256 entries (more are dropped). Indexes without an entry are
  // black when converted.
  const TPalette& Palette() const { return palette_; }
  void SetPalette(TPalette palette);

  // Row y (0 = top) for reading or writing; y outside [0, Height()) raises
  // EInvalidGraphic "Scan line index out of range".
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;
  std::size_t RowBytes() const { return rowBytes_; }
  // Bytes per row for a width and format: a multiple of 4 (checked arithmetic).
  static std::size_t RowBytesFor(int width, TPixelFormat format);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent) { transparent_ = transparent; }
  TColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(TColor color) { transparentColor_ = color; }

  // The samples of more than 8 bits its reader kept beside the pixels (see
  // deep_samples.h); null when it kept none. A change of size or pixel format
  // drops them, and whoever takes them checks them against the pixels.
  const std::shared_ptr<TDeepSamples>& DeepSamples() const { return deepSamples_; }
  void SetDeepSamples(std::shared_ptr<TDeepSamples> samples) { deepSamples_ = std::move(samples); }

  // Copies size, format, palette, pixels and transparency; the canvas's settings
  // stay this bitmap's own.
  void Assign(const TBitmap& source);
  // The same without copying: the pixels move over and source becomes empty.
  void Assign(TBitmap&& source);
  // Back to the state of a new bitmap.
  void Clear();

  // The canvas drawing on this bitmap; it lives as long as the bitmap.
  TCanvas& Canvas();

  // A plain bitmap has no file reader of its own (the Windows bitmap reader class
  // derives from it): raises EInvalidGraphic.
  void LoadFromStream(TStream& stream) override;
  void Draw(TCanvas& canvas, int x, int y) const override;

 private:
  struct TFreePixels {
    void operator()(std::uint8_t* pixels) const { std::free(pixels); }
  };
  using TPixelBuffer = std::unique_ptr<std::uint8_t, TFreePixels>;

  void Resize(int width, int height);
  void ConvertPixels(TPixelFormat format);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat pixelFormat_ = TPixelFormat::pf24bit;
  TPalette palette_;
  std::size_t rowBytes_ = 0;
  TPixelBuffer pixels_;
  bool transparent_ = false;
  TColor transparentColor_ = clBlack;
  std::shared_ptr<TDeepSamples> deepSamples_;
  // Destroys the canvas where the canvas is known, so the bitmap needs only its name.
  struct TCanvasDeleter {
    void operator()(TCanvas* canvas) const;
  };
  std::unique_ptr<TCanvas, TCanvasDeleter> canvas_;
};
