// Feeds arbitrary bytes to the PNG reader; a loaded picture has every pixel byte
// read and is converted to 24 bits, as the driver would.
//
// Mutated chunks almost never keep a valid CRC, which would stop nearly every
// input at the first check; so inputs of even length have the CRC of each whole
// chunk recomputed first, and inputs of odd length go in as they are.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/png_reader.h"
#include "fuzz_bitmap.h"
#include "graphics/deep_samples.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

void RepairChunkCrcs(std::vector<std::uint8_t>& bytes) {
  std::size_t position = 8;
  while (position + 12 <= bytes.size()) {
    const std::uint8_t* header = bytes.data() + position;
    const std::size_t length = (std::size_t(header[0]) << 24) | (std::size_t(header[1]) << 16) |
                               (std::size_t(header[2]) << 8) | std::size_t(header[3]);
    if (length > bytes.size() - position - 12) return;
    uLong crc = crc32(0L, bytes.data() + position + 4, uInt(4 + length));
    std::uint8_t* stored = bytes.data() + position + 8 + length;
    for (int index = 0; index < 4; ++index) stored[index] = std::uint8_t(crc >> (24 - 8 * index));
    position += 12 + length;
  }
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LimitBitmapMemoryOnce();
  // The 16-bit samples a lossless still keeps are copied from the same rows.
  SetDeepSamplesWanted(true);
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size % 2 == 0) RepairChunkCrcs(bytes);
  TPNGGraphic graphic;
  fuzzing::LoadAndConvertBytes(graphic, std::move(bytes));
  return 0;
}
