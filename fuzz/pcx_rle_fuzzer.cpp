// PCX run-length data of any shape: the decoder must stay inside its exactly
// sized buffers, and expanding the stream a row at a time (the reader's way, with
// its word-at-a-time path) must give what one call over the whole stream gives.
// The first two bytes are the expanded size, the third picks the row size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "image/pcx_rle_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t unpackedSize = std::size_t(data[0] | (data[1] << 8));
  // Rows of 1 to 128 bytes, or of 256 to 32 512 (room for the block-at-a-time path).
  const std::size_t rowSize = data[2] < 128 ? std::size_t(data[2]) + 1 : std::size_t(data[2] - 127) * 256;
  const std::size_t packedSize = size - 3;
  // Exactly sized heap buffers, so that a read or write past either end shows.
  std::unique_ptr<std::uint8_t[]> packed(new std::uint8_t[packedSize]);
  std::copy(data + 3, data + size, packed.get());
  std::unique_ptr<std::uint8_t[]> whole(new std::uint8_t[unpackedSize]());
  std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[unpackedSize]());

  TPCXRLEDecoder wholeDecoder;
  const TExpandResult done = wholeDecoder.Expand({packed.get(), packedSize}, {whole.get(), unpackedSize});
  if (done.consumed > packedSize || done.produced > unpackedSize) __builtin_trap();

  TPCXRLEDecoder rowDecoder;
  rowDecoder.StartExpand();
  std::span<const std::uint8_t> input(packed.get(), packedSize);
  std::span<std::uint8_t> rest(rows.get(), unpackedSize);
  while (!rest.empty()) {
    const TExpandResult step = rowDecoder.ExpandPiece(input, rest.first(std::min(rowSize, rest.size())));
    if (step.consumed > input.size() || step.produced > std::min(rowSize, rest.size())) __builtin_trap();
    input = input.subspan(step.consumed);
    rest = rest.subspan(step.produced);
    if (step.consumed == 0 && step.produced == 0) break;
  }
  const std::size_t produced = unpackedSize - rest.size();
  if (produced != done.produced || !std::equal(whole.get(), whole.get() + produced, rows.get())) __builtin_trap();
  return 0;
}
