#include "image/png_filters.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The predictor of the Paeth filter; ties go to left, then up.
inline std::uint8_t Paeth(int left, int up, int upperLeft) {
  const int distanceLeft = std::abs(up - upperLeft);
  const int distanceUp = std::abs(left - upperLeft);
  const int distanceUpperLeft = std::abs(left + up - 2 * upperLeft);
  if (distanceLeft <= distanceUp && distanceLeft <= distanceUpperLeft) return std::uint8_t(left);
  if (distanceUp <= distanceUpperLeft) return std::uint8_t(up);
  return std::uint8_t(upperLeft);
}

// Undoes one row's filter in place; bytes left of the first pixel count as 0. The
// distance is a template argument so that each loop compiles for its pixel size.
template <std::size_t Distance>
void UnfilterRow(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t size) {
  const std::size_t first = std::min(Distance, size);
  switch (filter) {
    case 1:
      for (std::size_t index = Distance; index < size; ++index) row[index] += row[index - Distance];
      break;
    case 2:
      for (std::size_t index = 0; index < size; ++index) row[index] += prior[index];
      break;
    case 3:
      for (std::size_t index = 0; index < first; ++index) row[index] += prior[index] >> 1;
      for (std::size_t index = Distance; index < size; ++index)
        row[index] += std::uint8_t((row[index - Distance] + prior[index]) >> 1);
      break;
    case 4:
      for (std::size_t index = 0; index < first; ++index) row[index] += prior[index];
      for (std::size_t index = Distance; index < size; ++index)
        row[index] += Paeth(row[index - Distance], prior[index], prior[index - Distance]);
      break;
    default:
      // Filter 0, and unknown filters, leave the row as read.
      break;
  }
}

}  // namespace

TUnfilter UnfilterFor(std::uint32_t distance) {
  switch (distance) {
    case 2: return &UnfilterRow<2>;
    case 3: return &UnfilterRow<3>;
    case 4: return &UnfilterRow<4>;
    case 6: return &UnfilterRow<6>;
    case 8: return &UnfilterRow<8>;
    default: return &UnfilterRow<1>;
  }
}
