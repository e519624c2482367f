// What the picture-reader fuzz targets do with a loaded bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/exception.h"
#include "platform/stream.h"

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

// Loads a picture as the image loading facade would, then reads every byte of
// it before and after the driver's conversion to 24 bits. Refusals of bad data
// and of oversized pictures are expected; anything else reaches the fuzzer.
inline void LoadAndConvert(TBitmap& graphic, TStream& stream) {
  try {
    graphic.LoadFromStream(stream);
  } catch (const EInvalidGraphic&) {
    return;
  } catch (const EReadError&) {
    return;
  } catch (const EOutOfMemory&) {
    return;
  }
  TouchEveryByte(graphic);
  try {
    graphic.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const EOutOfMemory&) {
    return;
  }
  TouchEveryByte(graphic);
}

}  // namespace fuzzing
