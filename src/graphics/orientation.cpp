/*
 * Rearranges stored pixels into their upright position, either within the bitmap or through a
 * second one. ApplyOrientation picks the route: swaps of rows and pixels for 2 to 4, Transpose for
 * 5 to 8. TPixelAccess hides the bit depth from the loops that move single pixels, while rows and
 * whole-byte pixels are swapped as byte ranges. A format of 0 bits is turned away before a
 * TPixelAccess is made for it.
 */
#include "graphics/orientation.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "graphics/bitmap.h"

namespace {

// One pixel of any format, read and written by its bit position in a row.
class TPixelAccess {
 public:
  // bytes_ is 0 for 1- and 4-bit pixels, so Bytes() is of use only when WholeBytes() is true.
  explicit TPixelAccess(int bitsPerPixel) : bits_(bitsPerPixel), bytes_(bitsPerPixel / 8) {}

  std::uint32_t Get(const std::uint8_t* row, int x) const {
    if (bits_ < 8) {
      const std::size_t bit = std::size_t(x) * std::size_t(bits_);
      // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 3 gives bit 12, so
      // byte 1 and shift 0, its low half.
      const int shift = 8 - bits_ - int(bit % 8);
      return (row[bit / 8] >> shift) & ((1u << bits_) - 1);
    }
    const std::uint8_t* at = row + std::size_t(x) * bytes_;
    std::uint32_t value = 0;
    // The lowest byte comes first here and in Set, so a 32-bit pixel travels with its fourth byte
    // intact.
    for (int index = 0; index < bytes_; ++index) value |= std::uint32_t(at[index]) << (8 * index);
    return value;
  }

  void Set(std::uint8_t* row, int x, std::uint32_t value) const {
    if (bits_ < 8) {
      const std::size_t bit = std::size_t(x) * std::size_t(bits_);
      const int shift = 8 - bits_ - int(bit % 8);
      const std::uint8_t mask = std::uint8_t(((1u << bits_) - 1) << shift);
      std::uint8_t& byte = row[bit / 8];
      // The other pixels in the byte keep their bits, which lets a row be filled one pixel at a
      // time.
      byte = std::uint8_t((byte & ~mask) | ((value << shift) & mask));
      return;
    }
    std::uint8_t* at = row + std::size_t(x) * bytes_;
    for (int index = 0; index < bytes_; ++index) at[index] = std::uint8_t(value >> (8 * index));
  }

  bool WholeBytes() const { return bits_ >= 8; }
  int Bytes() const { return bytes_; }

 private:
  int bits_;
  int bytes_;
};

void MirrorPixels(std::uint8_t* row, int width, const TPixelAccess& access) {
  if (access.WholeBytes()) {
    const int bytes = access.Bytes();
    // The middle pixel of an odd width stays put, and a width of 0 or 1 swaps nothing.
    for (int left = 0, right = width - 1; left < right; ++left, --right)
      std::swap_ranges(row + std::size_t(left) * bytes, row + std::size_t(left + 1) * bytes,
                       row + std::size_t(right) * bytes);
    return;
  }
  for (int left = 0, right = width - 1; left < right; ++left, --right) {
    // Each Set reads its byte afresh, so the swap also works when both pixels lie in the same
    // byte.
    const std::uint32_t value = access.Get(row, left);
    access.Set(row, left, access.Get(row, right));
    access.Set(row, right, value);
  }
}

void FlipRows(TBitmap& bitmap) {
  const std::size_t rowBytes = bitmap.RowBytes();
  for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(bitmap.ScanLine(top), bitmap.ScanLine(top) + rowBytes, bitmap.ScanLine(bottom));
}

// Orientations 5 to 8: the stored row y becomes column x of the upright picture.
void Transpose(TBitmap& bitmap, std::uint32_t orientation, const TPixelAccess& access) {
  const int storedWidth = bitmap.Width();
  const int storedHeight = bitmap.Height();
  TBitmap upright;
  upright.SetPixelFormat(bitmap.PixelFormat());
  upright.SetPalette(bitmap.Palette());
  upright.SetSize(storedHeight, storedWidth);
  // Stored row 0 on the left (5, 8) or on the right (6, 7); stored column 0 at
  // the top (5, 6) or at the bottom (7, 8).
  const bool rowsFromRight = orientation == OrientationRightTop || orientation == OrientationRightBottom;
  const bool columnsFromBottom = orientation == OrientationRightBottom || orientation == OrientationLeftBottom;
  for (int storedY = 0; storedY < storedHeight; ++storedY) {
    const std::uint8_t* stored = bitmap.ScanLine(storedY);
    // For a stored picture 3 wide and 2 high, orientation 6 sends stored pixel (0, 0) to x = 1, y
    // = 0, the top right; orientation 8 sends it to x = 0, y = 2, the bottom left.
    const int x = rowsFromRight ? storedHeight - 1 - storedY : storedY;
    for (int storedX = 0; storedX < storedWidth; ++storedX) {
      const int y = columnsFromBottom ? storedWidth - 1 - storedX : storedX;
      access.Set(upright.ScanLine(y), x, access.Get(stored, storedX));
    }
  }
  // The new bitmap takes the place of the old one, so the transparency settings have to be carried
  // over as well.
  upright.SetTransparent(bitmap.Transparent());
  upright.SetTransparentColor(bitmap.TransparentColor());
  bitmap.Assign(std::move(upright));
}

}  // namespace

// Relies on the enum values 2 to 8 being consecutive; 0, 1 and anything from 9 up give false.
bool OrientationMovesPixels(std::uint32_t orientation) {
  return orientation >= OrientationTopRight && orientation <= OrientationLeftBottom;
}

void MirrorHorizontally(TBitmap& bitmap) {
  const int bits = BitsPerPixel(bitmap.PixelFormat());
  if (bits == 0) return;
  const TPixelAccess access(bits);
  for (int y = 0; y < bitmap.Height(); ++y) MirrorPixels(bitmap.ScanLine(y), bitmap.Width(), access);
}

void MirrorRow(std::uint8_t* row, int width, TPixelFormat format) {
  const int bits = BitsPerPixel(format);
  if (bits != 0) MirrorPixels(row, width, TPixelAccess(bits));
}

void ApplyOrientation(TBitmap& bitmap, std::uint32_t orientation) {
  const int bits = BitsPerPixel(bitmap.PixelFormat());
  if (bits == 0 || bitmap.Empty() || !OrientationMovesPixels(orientation)) return;
  const TPixelAccess access(bits);
  switch (orientation) {
    case OrientationTopRight:
      MirrorHorizontally(bitmap);
      return;
    case OrientationBottomRight:
      // The two mirrorings together make the half turn, and their order does not matter.
      FlipRows(bitmap);
      MirrorHorizontally(bitmap);
      return;
    case OrientationBottomLeft:
      FlipRows(bitmap);
      return;
    default:
      // Only 5 to 8 get here, because the test at the top has already returned for values outside
      // 2 to 8.
      Transpose(bitmap, orientation, access);
      return;
  }
}
