#include "graphics/still_samples.h"

#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/pixel_rows.h"

namespace {

// Deep samples are handed on as they lie in memory, which DICOM wants little-endian.
static_assert(std::endian::native == std::endian::little);

std::unique_ptr<std::uint8_t[]> NewBlock(std::size_t bytes) {
  // Left uninitialised: every byte is written once, row by row.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes == 0 ? 1 : bytes]);
  if (!block) throw EOutOfMemory("Out of memory");
  return block;
}

// Blue-green-red triples become red-green-blue in place.
void SwapToRgb(std::uint8_t* triples, int width) {
  for (int x = 0; x < width; ++x, triples += 3) std::swap(triples[0], triples[2]);
}

}  // namespace

bool IsGreyPalette(const TPalette& palette) {
  for (const TPaletteEntry& entry : palette) {
    if (entry.red != entry.green || entry.green != entry.blue) return false;
  }
  return true;
}

TStillSamples::TStillSamples(TBitmap&& bitmap) {
  pixels_.Assign(std::move(bitmap));
  width_ = pixels_.Width();
  height_ = pixels_.Height();
  const TPixelFormat format = pixels_.PixelFormat();
  if (format == TPixelFormat::pfCustom) throw EInvalidGraphic("Invalid pixel format");
  const bool palette = pixel_rows::IsPaletteFormat(format);
  samplesPerPixel_ = palette && IsGreyPalette(pixels_.Palette()) ? 1 : 3;
  if (pixels_.Empty()) return;
  if (const std::shared_ptr<TDeepSamples> deep = pixels_.DeepSamples()) {
    if (DeepSamplesAgree(*deep)) {
      deep_ = deep;
      bitsAllocated_ = 16;
      bitsStored_ = deep_->bitsStored;
      pixels_.Clear();
      data_ = reinterpret_cast<const std::uint8_t*>(deep_->samples.get());
      return;
    }
    deepDropped_ = true;
    pixels_.SetDeepSamples(nullptr);
  }
  if (format == TPixelFormat::pf24bit || format == TPixelFormat::pf32bit) {
    PackTrueColour();
  } else if (format == TPixelFormat::pf8bit && samplesPerPixel_ == 1) {
    PackGreyIndexes();
  } else {
    ExpandRows();
  }
}

// Rows move towards the start of the block: every packed pixel lies at or
// before the place it was read from, so one forward pass never overwrites a
// pixel it has yet to read.
void TStillSamples::PackTrueColour() {
  const int stride = pixels_.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  std::uint8_t* const start = pixels_.ScanLine(0);
  std::uint8_t* target = start;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* source = start + static_cast<std::size_t>(y) * pixels_.RowBytes();
    for (int x = 0; x < width_; ++x, source += stride, target += 3) {
      const std::uint8_t blue = source[0], green = source[1], red = source[2];
      target[0] = red;
      target[1] = green;
      target[2] = blue;
    }
  }
  data_ = start;
}

void TStillSamples::PackGreyIndexes() {
  std::uint8_t levels[256] = {};
  const TPalette& palette = pixels_.Palette();
  for (std::size_t index = 0; index < palette.size() && index < 256; ++index) levels[index] = palette[index].red;
  std::uint8_t* const start = pixels_.ScanLine(0);
  std::uint8_t* target = start;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* source = start + static_cast<std::size_t>(y) * pixels_.RowBytes();
    for (int x = 0; x < width_; ++x) *target++ = levels[source[x]];
  }
  data_ = start;
}

// Palette pictures of colour, grey pictures of 1 and 4 bits and 15 or 16-bit
// pixels: each row through the row decoder into a block of the samples' size.
void TStillSamples::ExpandRows() {
  expanded_ = NewBlock(Size());
  const pixel_rows::TRowDecoder decoder(pixels_.PixelFormat(), pixels_.Palette());
  std::vector<std::uint8_t> triples(static_cast<std::size_t>(width_) * 3);
  const std::size_t rowSamples = static_cast<std::size_t>(width_) * samplesPerPixel_;
  for (int y = 0; y < height_; ++y) {
    decoder.Decode(pixels_.ScanLine(y), width_, triples.data());
    std::uint8_t* target = expanded_.get() + rowSamples * y;
    if (samplesPerPixel_ == 1) {
      for (int x = 0; x < width_; ++x) target[x] = triples[static_cast<std::size_t>(x) * 3];
    } else {
      std::memcpy(target, triples.data(), rowSamples);
      SwapToRgb(target, width_);
    }
  }
  pixels_.Clear();
  data_ = expanded_.get();
}

// The deep samples stand for the very pixels of the bitmap: same size and
// layout, and each narrows, as the reader narrowed it, to the bitmap's sample.
// A reader that mended the picture in 8 bits (gamma, orientation, inversion)
// left pixels they do not narrow to.
bool TStillSamples::DeepSamplesAgree(const TDeepSamples& deep) const {
  if (deep.width != width_ || deep.height != height_ || deep.narrow == nullptr || !deep.samples) return false;
  if (deep.samplesPerPixel != samplesPerPixel_) return false;
  const pixel_rows::TRowDecoder decoder(pixels_.PixelFormat(), pixels_.Palette());
  std::vector<std::uint8_t> triples(static_cast<std::size_t>(width_) * 3);
  for (int y = 0; y < height_; ++y) {
    decoder.Decode(pixels_.ScanLine(y), width_, triples.data());
    const std::uint16_t* samples = deep.Row(y);
    for (int x = 0; x < width_; ++x) {
      const std::uint8_t* bgr = &triples[static_cast<std::size_t>(x) * 3];
      if (samplesPerPixel_ == 1) {
        if (deep.narrow(samples[x]) != bgr[0]) return false;
      } else {
        const std::uint16_t* rgb = samples + static_cast<std::size_t>(x) * 3;
        if (deep.narrow(rgb[0]) != bgr[2] || deep.narrow(rgb[1]) != bgr[1] || deep.narrow(rgb[2]) != bgr[0])
          return false;
      }
    }
  }
  return true;
}

void TStillSamples::Release() {
  deep_.reset();
  pixels_.Clear();
  expanded_.reset();
  data_ = nullptr;
}
