// Feeds arbitrary bytes to the PCX reader; a loaded picture has every pixel
// byte read and is converted to 24 bits, as the driver would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_bitmap.h"
#include "image/pcx_reader.h"
#include "platform/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = [] {
    SetBitmapMemoryLimit(16u << 20);
    return true;
  }();
  (void)limited;
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(data, data + size));
  TPCXGraphic graphic;
  fuzzing::LoadAndConvert(graphic, stream);
  return 0;
}
