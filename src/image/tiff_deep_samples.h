// Samples the colour manager cannot read as they are stored: 9 to 15, 24 and
// 32-bit unsigned integers, signed integers and floating point, brought to 8
// bits; and the predictors of 32-bit and floating-point samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TiffReader {

struct TTiffLayout;

// An integer sample of `bits` bits brought to 8 bits: value x 255 / largest
// value, rounded. The bitmap's pixels are made with it, and the deep samples
// kept for a lossless still are checked against them with it.
std::uint8_t ScaleInteger(std::uint64_t value, std::uint32_t bits);

// Sample `index` of a row of samples packed with the first bit in the most
// significant place (any width of 1 to 32 bits).
std::uint64_t PackedSample(const std::uint8_t* row, std::uint64_t index, std::uint32_t bits);

// Writes `samples` 8-bit samples for the stored samples of `row`: integers
// scaled over the full range of their bits (signed ones offset by half of it
// first), floating point taken as 0.0 to 1.0 and clamped.
void WidenRow(const TTiffLayout& layout, const std::uint8_t* row, std::size_t samples, std::uint8_t* out);

// Undoes horizontal differencing of 32-bit samples, or the floating-point
// predictor (byte planes of differenced bytes), in place on `samples` samples;
// scratch is a buffer the call may reuse.
void UndoDeepPredictor(const TTiffLayout& layout, std::uint8_t* row, std::size_t samples,
                       std::vector<std::uint8_t>& scratch);

}  // namespace TiffReader
