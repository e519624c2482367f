// A decoded picture's samples as a lossless still stores them: one sample a
// pixel for a picture whose every colour is a grey level (MONOCHROME2), red,
// green and blue otherwise (RGB, interleaved); rows follow one another without
// padding. 8 bits a sample, or the deep samples its reader kept (16 bits
// allocated, little-endian) when they agree with the 8-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/bitmap.h"
#include "graphics/deep_samples.h"

class TStillSamples {
 public:
  // Takes the bitmap's pixels over (the bitmap is left empty) and rewrites them
  // in place where the samples need no more room than the pixels held (24 and
  // 32 bits, 8-bit grey); other formats are expanded into a block of their own.
  // The bitmap must have a known pixel format.
  explicit TStillSamples(TBitmap&& bitmap);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int SamplesPerPixel() const { return samplesPerPixel_; }
  int BitsAllocated() const { return bitsAllocated_; }
  int BitsStored() const { return bitsStored_; }
  // Whether the reader kept deep samples that disagree with its 8-bit pixels (a
  // mend it made in 8 bits), so the 8-bit pixels are stored.
  bool DeepSamplesDropped() const { return deepDropped_; }
  const char* PhotometricInterpretation() const { return samplesPerPixel_ == 1 ? "MONOCHROME2" : "RGB"; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const {
    return static_cast<std::size_t>(width_) * height_ * samplesPerPixel_ * (bitsAllocated_ / 8);
  }
  // Gives the samples' memory back once they have been compressed; the layout stays.
  void Release();

 private:
  void PackTrueColour();
  void PackGreyIndexes();
  void ExpandRows();
  bool DeepSamplesAgree(const TDeepSamples& deep) const;

  TBitmap pixels_;
  std::shared_ptr<TDeepSamples> deep_;
  bool deepDropped_ = false;
  std::unique_ptr<std::uint8_t[]> expanded_;
  const std::uint8_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int samplesPerPixel_ = 3;
  int bitsAllocated_ = 8;
  int bitsStored_ = 8;
};

// Whether every entry of a palette is a grey level, so that its pictures are
// stored as one sample a pixel.
bool IsGreyPalette(const TPalette& palette);
