// The five row filters of PNG, undone: None, Sub, Up, Average and Paeth, for the
// filter distances the colour types and depths give (1, 2, 3, 4, 6 and 8 bytes).
#pragma once

#include <cstddef>
#include <cstdint>

// Undoes the filter of one row in place against the row above it (already
// unfiltered; all zeros above the first row); bytes left of the first pixel
// count as 0. Filter 0 and unknown filters leave the row as read.
using TUnfilter = void (*)(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t size);

// The unfilter of a distance (bytes per complete pixel, at least 1).
TUnfilter UnfilterFor(std::uint32_t distance);
