// A bitmap's rows as the JPEG compressor takes them: 24-bit rows where they lie,
// 32-bit rows with their fourth byte skipped by the compressor, and every other
// format turned into blue-green-red triples a few rows at a time, so a picture of
// one bit a pixel never becomes a second picture 24 times its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/pixel_format.h"
#include "graphics/pixel_rows.h"

class TBitmap;

class TCompressorRows {
 public:
  // Rows converted stay valid until this many more rows have been asked for,
  // which is as many as the compressor holds at once.
  static constexpr int RowsKept = 16;

  // Takes the bitmap's layout and the colours of its palette as they are now;
  // the bitmap must have a known pixel format.
  explicit TCompressorRows(const TBitmap& bitmap);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes a pixel the compressor reads: 3 (BGR) or 4 (BGRX).
  int Components() const { return format_ == TPixelFormat::pf32bit ? 4 : 3; }
  // Row y of the bitmap; rows of fewer than 24 bits are converted into a buffer
  // that keeps the last RowsKept rows, and null comes back when there is no
  // memory for it.
  const std::uint8_t* Row(int y);
  // Whether bitmap is still the picture these rows read: same pixels, layout and
  // colours, so that what was compressed from them is what it would give now.
  bool Reads(const TBitmap& bitmap) const;

 private:
  TPixelFormat format_;
  int width_;
  int height_;
  const std::uint8_t* firstRow_;
  std::size_t rowBytes_;
  pixel_rows::TRowDecoder decoder_;
  bool converts_ = false;
  std::size_t tripletBytes_ = 0;
  std::vector<std::uint8_t> converted_;
};
