#include "graphics/compressor_rows.h"

#include <exception>

#include "graphics/bitmap.h"
#include "platform/checked_size.h"

TCompressorRows::TCompressorRows(const TBitmap& bitmap)
    : format_(bitmap.PixelFormat()),
      width_(bitmap.Width()),
      height_(bitmap.Height()),
      firstRow_(bitmap.Empty() ? nullptr : bitmap.ScanLine(0)),
      rowBytes_(bitmap.RowBytes()),
      decoder_(bitmap.PixelFormat(), bitmap.Palette()) {
  converts_ = format_ != TPixelFormat::pf24bit && format_ != TPixelFormat::pf32bit;
}

const std::uint8_t* TCompressorRows::Row(int y) {
  const std::uint8_t* stored = firstRow_ + static_cast<std::size_t>(y) * rowBytes_;
  if (!converts_) return stored;
  // Made when the compressor first asks for a row, once it has accepted the
  // picture's size: a width it refuses must not cost a buffer first.
  if (converted_.empty()) {
    try {
      tripletBytes_ = CheckedMultiply(static_cast<std::size_t>(width_), 3);
      converted_.resize(CheckedMultiply(tripletBytes_, RowsKept));
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  std::uint8_t* row = converted_.data() + static_cast<std::size_t>(y % RowsKept) * tripletBytes_;
  decoder_.Decode(stored, width_, row);
  return row;
}

bool TCompressorRows::Reads(const TBitmap& bitmap) const {
  if (bitmap.PixelFormat() != format_ || bitmap.Width() != width_ || bitmap.Height() != height_ ||
      bitmap.RowBytes() != rowBytes_ || bitmap.Empty() || bitmap.ScanLine(0) != firstRow_)
    return false;
  // A palette set or changed after the rows were taken gives other colours.
  return !converts_ || pixel_rows::TRowDecoder(format_, bitmap.Palette()) == decoder_;
}
