/*
 * Owns a picture's pixel block and changes its size and format. Every new size passes
 * CheckedPixelBytes, which applies both limits before memory is asked for. Resize and
 * ConvertPixels do the work behind the setters and store the new size, format and row length only
 * once the allocations they need have succeeded. Those members must always agree with the block,
 * because ScanLine finds a row by multiplying its number by the row length.
 */
#include "graphics/bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/large_block.h"
#include "graphics/pixel_rows.h"
#include "graphics/system_palette.h"

namespace {

constexpr const char* InvalidPixelFormatText = "Invalid pixel format";
constexpr const char* InvalidBitmapSizeText = "Invalid bitmap size";
constexpr const char* ScanLineRangeText = "Scan line index out of range";
constexpr const char* NoBitmapReaderText = "A plain bitmap cannot read a picture file";
constexpr std::size_t MaxPaletteEntries = 256;

// Shared by every bitmap in the process. A changed limit counts from the next size check and
// leaves pixels already held alone.
std::atomic<std::size_t> bitmapMemoryLimit{std::size_t{1} << 30};
std::atomic<std::uint64_t> bitmapPixelLimit{DefaultBitmapPixelLimit};

// Expects sizes of 0 or more; a negative one would turn into a huge unsigned number. Two int
// factors stay below 2^62, so the 64-bit product cannot wrap.
std::size_t CheckedPixelBytes(int width, int height, TPixelFormat format) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Read once, so that the test for 0 and the comparison see the same limit even if another thread
  // changes it in between.
  const std::uint64_t pixelLimit = BitmapPixelLimit();
  // Tested before the byte limit, so a picture beyond both is reported with its size.
  if (pixelLimit != 0 && pixels > pixelLimit) throw EPictureTooLarge(width, height);
  // A 24-bit picture of 10000 by 20000 has exactly 200,000,000 pixels and passes the default
  // limit; it needs 30000 * 20000 = 600,000,000 bytes, which is under 1 GiB.
  std::size_t total = CheckedMultiply(TBitmap::RowBytesFor(width, format), static_cast<std::size_t>(height));
  if (total > BitmapMemoryLimit()) throw EOutOfMemory(OutOfMemoryText);
  return total;
}

// 2 MiB, and a block of exactly that size is already large. At 24 bits, 800 by 600 takes 1,440,000
// bytes and stays small; 1024 by 768 takes 2,359,296 and does not.
constexpr std::size_t LargeBlockThreshold = std::size_t{2} << 20;

// Small blocks come from calloc, which gets them zeroed cheaply; large ones from
// the platform, which may lay them out for fewer page faults.
std::uint8_t* AllocatePixels(std::size_t bytes, bool zeroed) {
  const bool large = bytes >= LargeBlockThreshold;
  // TBitmap releases its block with std::free and resizes it with std::realloc, so all four
  // sources must return memory that these accept. Without zeroing the content is undefined and the
  // caller has to write every byte, padding included.
  void* pixels = zeroed ? (large ? AllocateZeroedLargeBlock(bytes) : std::calloc(bytes, 1))
                        : (large ? AllocateLargeBlock(bytes) : std::malloc(bytes));
  if (pixels == nullptr) throw EOutOfMemory(OutOfMemoryText);
  return static_cast<std::uint8_t*>(pixels);
}

// Turns bad_alloc, and the length_error of a count beyond max_size, into the EOutOfMemory that
// callers of a bitmap expect. The elements start at zero.
template <typename T>
std::vector<T> AllocateVector(std::size_t count) {
  try {
    return std::vector<T>(count);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  } catch (const std::length_error&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
}

std::unique_ptr<TGraphic> CreateBitmap() { return std::make_unique<TBitmap>(); }

}  // namespace

void SetBitmapMemoryLimit(std::size_t bytes) { bitmapMemoryLimit = bytes; }
std::size_t BitmapMemoryLimit() { return bitmapMemoryLimit; }
void SetBitmapPixelLimit(std::uint64_t pixels) { bitmapPixelLimit = pixels; }
std::uint64_t BitmapPixelLimit() { return bitmapPixelLimit; }

EPictureTooLarge::EPictureTooLarge(int width, int height)
    : EOutOfMemory(OutOfMemoryText), width_(width), height_(height) {}

const TGraphicClass TBitmap::GraphicClass{"TBitmap", &TGraphic::GraphicClass, &CreateBitmap};

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

std::size_t TBitmap::RowBytesFor(int width, TPixelFormat format) {
  if (width <= 0) return 0;
  std::size_t bits = CheckedMultiply(static_cast<std::size_t>(width), static_cast<std::size_t>(BitsPerPixel(format)));
  // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes with one of padding.
  return CheckedAdd(bits, 31) / 32 * 4;
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }
void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::Resize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic(InvalidBitmapSizeText);
  if (width == width_ && height == height_) return;
  deepSamples_.reset();
  std::size_t newRowBytes = RowBytesFor(width, pixelFormat_);
  // The size is still recorded without pixels. SetWidth(640) and then SetHeight(480) on a new
  // bitmap first stores 640 by 0 and allocates on the second call.
  if (width == 0 || height == 0) {
    pixels_.reset();
  } else {
    std::size_t newTotal = CheckedPixelBytes(width, height, pixelFormat_);
    if (pixels_ && width == width_) {
      // Same rows, more or fewer of them: the block is resized without a copy.
      std::size_t oldTotal = rowBytes_ * static_cast<std::size_t>(height_);
      void* resized = std::realloc(pixels_.get(), newTotal);
      // A failed realloc leaves the old block valid and still owned by pixels_. After a success
      // the old pointer is dead, so it is released and not freed.
      if (resized == nullptr) throw EOutOfMemory(OutOfMemoryText);
      (void)pixels_.release();
      pixels_.reset(static_cast<std::uint8_t*>(resized));
      // realloc leaves the added bytes undefined, while new rows must be zero.
      if (newTotal > oldTotal) std::memset(pixels_.get() + oldTotal, 0, newTotal - oldTotal);
    } else {
      TPixelBuffer fresh(AllocatePixels(newTotal, true));
      if (pixels_) {
        int keptWidth = std::min(width, width_);
        std::size_t keptBits = static_cast<std::size_t>(keptWidth) * BitsPerPixel(pixelFormat_);
        // For 5 kept pixels of 1 bit this is one byte, and the mask below becomes 0xF8, which
        // keeps the top five bits.
        std::size_t keptBytes = (keptBits + 7) / 8;
        for (int y = 0; y < std::min(height, height_); ++y) {
          std::uint8_t* target = fresh.get() + static_cast<std::size_t>(y) * newRowBytes;
          std::memcpy(target, pixels_.get() + static_cast<std::size_t>(y) * rowBytes_, keptBytes);
          // Pixels cut off inside the last byte must not survive as stray bits.
          if (keptBits % 8 != 0) target[keptBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - keptBits % 8));
        }
      }
      pixels_ = std::move(fresh);
    }
  }
  width_ = width;
  height_ = height;
  rowBytes_ = newRowBytes;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == TPixelFormat::pfCustom) throw EInvalidGraphic(InvalidPixelFormatText);
  if (format == pixelFormat_) return;
  deepSamples_.reset();
  // The row length is worked out here too, since an empty bitmap may already have a width while
  // its height is 0.
  if (Empty()) {
    rowBytes_ = RowBytesFor(width_, format);
    pixelFormat_ = format;
  } else {
    ConvertPixels(format);
  }
  // Needed for an empty bitmap and for a conversion that kept its indexes but had no palette to
  // keep.
  if (pixel_rows::IsPaletteFormat(format) && palette_.empty()) palette_ = DefaultPalette(format);
}

void TBitmap::ConvertPixels(TPixelFormat format) {
  const TPixelFormat oldFormat = pixelFormat_;
  const std::size_t oldRowBytes = rowBytes_;
  const std::size_t oldTotal = oldRowBytes * static_cast<std::size_t>(height_);
  const std::size_t newRowBytes = RowBytesFor(width_, format);
  const std::size_t newTotal = CheckedPixelBytes(width_, height_, format);

  // Going from 4 to 8 bits keeps the indexes; going from 8 to 4 matches colours, because an index
  // above 15 would not fit.
  bool keepIndexes = pixel_rows::IsPaletteFormat(oldFormat) && pixel_rows::IsPaletteFormat(format) &&
                     BitsPerPixel(oldFormat) <= BitsPerPixel(format);
  TPalette targetPalette;
  if (keepIndexes || !pixel_rows::IsPaletteFormat(format) ||
      (!palette_.empty() && palette_.size() <= static_cast<std::size_t>(PaletteCapacity(format))))
    targetPalette = palette_;
  else
    targetPalette = DefaultPalette(format);
  // Allocated before any pixel changes, so a failure here does no harm. A row is decoded into it
  // completely before the target is written, which the in-place conversion needs: row 0 is read
  // and written at the same address.
  auto rowBuffer = AllocateVector<std::uint8_t>(CheckedMultiply(static_cast<std::size_t>(width_), 3));
  pixel_rows::TNearestColor matcher(targetPalette);
  const pixel_rows::TRowDecoder decoder(oldFormat, palette_);

  auto convertRow = [&](const std::uint8_t* source, std::uint8_t* target) {
    if (keepIndexes) {
      pixel_rows::DecodeIndexes(oldFormat, source, width_, rowBuffer.data());
      pixel_rows::EncodeIndexes(format, rowBuffer.data(), width_, target, newRowBytes);
    } else {
      decoder.Decode(source, width_, rowBuffer.data());
      pixel_rows::EncodeRow(format, matcher, rowBuffer.data(), width_, target, newRowBytes);
    }
  };
  if (newRowBytes <= oldRowBytes) {
    // Shrinking runs in place from the top row down: a row is always read before
    // anything is written over it, so 32 -> 24 bits never holds two pictures.
    std::uint8_t* base = pixels_.get();
    // With 100 pixels going from 32 to 24 bits, row 1 is read from byte 400 and written to bytes
    // 300 to 599, while row 2 still waits at 800.
    for (int y = 0; y < height_; ++y)
      convertRow(base + static_cast<std::size_t>(y) * oldRowBytes, base + static_cast<std::size_t>(y) * newRowBytes);
    if (newTotal < oldTotal) {
      void* shrunk = std::realloc(pixels_.get(), newTotal);
      // Failing to shrink is no error: the old block stays in use, merely larger than needed.
      if (shrunk != nullptr) {
        (void)pixels_.release();
        pixels_.reset(static_cast<std::uint8_t*>(shrunk));
      }
    }
  } else {
    // Growing goes into a fresh block, which the page-aligned allocation makes
    // far cheaper to fill than a block enlarged in place; the old one is smaller.
    TPixelBuffer grown(AllocatePixels(newTotal, false));
    for (int y = 0; y < height_; ++y)
      convertRow(pixels_.get() + static_cast<std::size_t>(y) * oldRowBytes,
                 grown.get() + static_cast<std::size_t>(y) * newRowBytes);
    pixels_ = std::move(grown);
  }
  pixelFormat_ = format;
  rowBytes_ = newRowBytes;
  palette_ = std::move(targetPalette);
}

void TBitmap::SetPalette(TPalette palette) {
  if (palette.size() > MaxPaletteEntries) palette.resize(MaxPaletteEntries);
  palette_ = std::move(palette);
}

std::uint8_t* TBitmap::ScanLine(int y) {
  // The last test matters for a bitmap with rows but no width, such as 0 by 5, where y is in range
  // but there is no block.
  if (y < 0 || y >= height_ || !pixels_) throw EInvalidGraphic(ScanLineRangeText);
  return pixels_.get() + static_cast<std::size_t>(y) * rowBytes_;
}

const std::uint8_t* TBitmap::ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  TPixelBuffer copy;
  if (!source.Empty()) {
    // The limits apply to copies too, so a source made before they were lowered can be refused.
    // Copying pixels and palette before any member changes keeps this bitmap whole when either
    // fails.
    std::size_t total = CheckedPixelBytes(source.width_, source.height_, source.pixelFormat_);
    copy.reset(AllocatePixels(total, false));
    std::memcpy(copy.get(), source.pixels_.get(), total);
  }
  TPalette palette;
  try {
    palette = source.palette_;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
  width_ = source.width_;
  height_ = source.height_;
  pixelFormat_ = source.pixelFormat_;
  rowBytes_ = source.rowBytes_;
  pixels_ = std::move(copy);
  palette_ = std::move(palette);
  transparent_ = source.transparent_;
  transparentColor_ = source.transparentColor_;
  // Only the pointer is copied; both bitmaps then share the same samples.
  deepSamples_ = source.deepSamples_;
}

void TBitmap::Assign(TBitmap&& source) {
  if (&source == this) return;
  width_ = source.width_;
  height_ = source.height_;
  pixelFormat_ = source.pixelFormat_;
  rowBytes_ = source.rowBytes_;
  pixels_ = std::move(source.pixels_);
  palette_ = std::move(source.palette_);
  transparent_ = source.transparent_;
  transparentColor_ = source.transparentColor_;
  deepSamples_ = std::move(source.deepSamples_);
  // Moving the pixels leaves the source's size behind, so Clear brings its size back in line with
  // the missing block. This is also why self-assignment has to return early.
  source.Clear();
}

// The canvas is not touched, so references from Canvas() stay valid.
void TBitmap::Clear() {
  pixels_.reset();
  width_ = height_ = 0;
  pixelFormat_ = TPixelFormat::pf24bit;
  rowBytes_ = 0;
  palette_.clear();
  transparent_ = false;
  transparentColor_ = clBlack;
  deepSamples_.reset();
}

void TBitmap::LoadFromStream(TStream&) { throw EInvalidGraphic(NoBitmapReaderText); }
