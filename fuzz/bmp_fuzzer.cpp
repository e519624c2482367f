// Feeds arbitrary bytes to the Windows bitmap reader; a loaded picture has every
// pixel byte read and is converted to 24 bits, as the driver would.
#include <cstddef>
#include <cstdint>

#include "fuzz_bitmap.h"
#include "image/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::FuzzReader<TBmpGraphic>(data, size);
}
