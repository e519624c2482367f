// Feeds arbitrary bytes to the Windows bitmap reader; a loaded picture has every
// pixel byte read and is converted to 24 bits, as the driver would.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/bmp_reader.h"
#include "fuzz_bitmap.h"
#include "platform/exception.h"
#include "platform/stream.h"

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
  fuzzing::LoadAndConvert(graphic, stream);
  return 0;
}
