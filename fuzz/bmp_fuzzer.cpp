// Feeds arbitrary bytes to the Windows bitmap reader; a loaded picture has every
// pixel byte read and is converted to 24 bits, as the driver would.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/bmp_reader.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

// Reads every pixel and palette byte, a word at a time so the instrumented loop
// stays cheap on the largest pictures the limit allows.
void TouchEveryByte(const TBitmap& bitmap) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    SetBitmapMemoryLimit(16u << 20);
    return true;
  }();
  (void)limited;
  TMemoryStream stream;
  stream.WriteBuffer(data, size);
  stream.SetPosition(0);
  TBmpGraphic graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const EInvalidGraphic&) {
    return 0;
  } catch (const EReadError&) {
    return 0;
  } catch (const EOutOfMemory&) {
    return 0;
  }
  TouchEveryByte(graphic);
  try {
    graphic.SetPixelFormat(TPixelFormat::pf24bit);
  } catch (const EOutOfMemory&) {
    return 0;
  }
  TouchEveryByte(graphic);
  return 0;
}
