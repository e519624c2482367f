// The 16-bit samples of a PNG picture kept beside its 8-bit bitmap, when the
// run wants deep samples: grey (with or without alpha) as one sample, colour
// (with or without alpha) as red, green and blue; alpha is not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/deep_samples.h"

// A block for the picture's deep samples, or null when the run wants none or
// the picture's samples are not 16-bit grey or colour.
std::shared_ptr<TDeepSamples> PngDeepSamplesFor(std::uint32_t width, std::uint32_t height, std::uint8_t colorType,
                                                std::uint8_t bitDepth);

// Copies one unfiltered row of big-endian 16-bit samples (channels of them a
// pixel) into row y of deep, at columns startColumn, startColumn + columnStep, ...
// as an interlaced pass lays them; pixels is the row's pixel count.
void KeepPngDeepRow(TDeepSamples& deep, const std::uint8_t* row, int channels, std::uint32_t y,
                    std::uint32_t startColumn, std::uint32_t columnStep, std::size_t pixels);
