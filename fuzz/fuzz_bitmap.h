// What the picture-reader fuzz targets do with a loaded bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bitmap.h"

namespace fuzzing {

// Reads every pixel and palette byte, a word at a time so the instrumented loop
// stays cheap on the largest pictures the limit allows.
inline void TouchEveryByte(const TBitmap& bitmap) {
  std::uint64_t sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::size_t index = 0;
    for (; index + 8 <= bitmap.RowBytes(); index += 8) {
      std::uint64_t word;
      std::memcpy(&word, row + index, 8);
      sum ^= word;
    }
    for (; index < bitmap.RowBytes(); ++index) sum += row[index];
  }
  for (const TPaletteEntry& entry : bitmap.Palette()) sum += entry.red + entry.green + entry.blue;
  volatile std::uint64_t sink = sum;
  (void)sink;
}

}  // namespace fuzzing
