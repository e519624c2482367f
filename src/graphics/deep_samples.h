// Samples of more than 8 bits that a reader keeps beside the 8-bit bitmap it
// makes, for a still stored with its own samples. A reader keeps them only when
// asked (SetDeepSamplesWanted), so a conversion that brings every picture to
// 8 bits never pays for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Whether readers keep deep samples; off unless the driver asks, for the whole run.
void SetDeepSamplesWanted(bool wanted);
bool DeepSamplesWanted();

struct TDeepSamples {
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;  // 1 (grey) or 3 (red, green, blue)
  int bitsStored = 16;      // 9 to 16: the source's bits, held in the low bits
  // The reader's own narrowing of a sample to the bitmap's 8 bits, with which
  // the bitmap is checked against these samples before they are trusted.
  std::uint8_t (*narrow)(std::uint16_t) = nullptr;
  // width x height x samplesPerPixel, rows packed.
  std::unique_ptr<std::uint16_t[]> samples;

  std::uint16_t* Row(int y) { return samples.get() + static_cast<std::size_t>(y) * width * samplesPerPixel; }
  const std::uint16_t* Row(int y) const {
    return samples.get() + static_cast<std::size_t>(y) * width * samplesPerPixel;
  }
};

// A block for the samples of a picture, counted against the bitmap memory
// limit; raises EOutOfMemory when it cannot be had.
std::shared_ptr<TDeepSamples> MakeDeepSamples(int width, int height, int samplesPerPixel, int bitsStored,
                                              std::uint8_t (*narrow)(std::uint16_t));
