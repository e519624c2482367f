// The deep samples of a TIFF picture kept beside its 8-bit bitmap, when the
// run wants them: unsigned grey (black is zero) of 9 to 16 bits as one sample
// and RGB (with or without unassociated alpha) as three, each in the low bits
// of 16; extra samples are not kept, and
// pictures whose colour is worked out of other samples (palette, CMYK, YCbCr,
// Lab, associated alpha) keep none.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/deep_samples.h"

namespace TiffReader {

struct TTiffLayout;

// A block for the picture's deep samples, or null when it keeps none.
std::shared_ptr<TDeepSamples> TiffDeepSamplesFor(const TTiffLayout& layout);

// Copies row y from the rows the colour manager is about to convert: one
// source of usedSamples samples a pixel, or one plane a sample, each sample
// 16 bits in the file's byte order.
void KeepTiffDeepRow(TDeepSamples& deep, const TTiffLayout& layout, const std::uint8_t* const* sources,
                     std::uint32_t sourceCount, std::uint32_t y);

// Copies row y of a picture of 9 to 15 bits a sample from its plane rows as
// stored: samples packed with the first bit in the most significant place, one
// row for contiguous pixels or one per plane.
void KeepTiffPackedDeepRow(TDeepSamples& deep, const TTiffLayout& layout, const std::uint8_t* const* planeRows,
                           std::uint32_t y);

}  // namespace TiffReader
