// Feeds arbitrary bytes to the PSD reader; a loaded picture has every pixel byte
// read and is converted to 24 bits, as the driver would.
#include <cstddef>
#include <cstdint>

#include "fuzz_bitmap.h"
#include "graphics/deep_samples.h"
#include "image/psd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The 16-bit samples a lossless still keeps are copied from the same rows.
  SetDeepSamplesWanted(true);
  return fuzzing::FuzzReader<TPSDGraphic>(data, size);
}
