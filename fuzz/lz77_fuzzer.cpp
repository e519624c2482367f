// zlib streams of any shape, fed in pieces the way the PNG reader feeds IDAT chunks
// into row buffers. Bytes 0-1: output size (little-endian); byte 2: input piece
// size; byte 3: output piece size; the rest is the stream.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "image/lz77_decoder.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t unpackedSize = std::size_t(data[0] | (data[1] << 8));
  const std::size_t inputPiece = std::size_t(data[2]) + 1;
  const std::size_t outputPiece = std::size_t(data[3]) * 64 + 1;
  const std::vector<std::uint8_t> packed(data + 4, data + size);
  std::vector<std::uint8_t> output;
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  std::size_t offset = 0;
  while (offset < packed.size() && output.size() < unpackedSize) {
    // Each piece lives in its own exactly sized buffer so over-reads show.
    const std::size_t pieceSize = std::min(inputPiece, packed.size() - offset);
    const std::vector<std::uint8_t> piece(packed.begin() + offset, packed.begin() + offset + pieceSize);
    offset += pieceSize;
    std::span<const std::uint8_t> input(piece);
    while (!input.empty() && output.size() < unpackedSize) {
      std::vector<std::uint8_t> row(std::min(outputPiece, unpackedSize - output.size()));
      const TExpandResult done = decoder.Expand(input, row);
      if (done.consumed > input.size() || done.produced > row.size()) __builtin_trap();
      input = input.subspan(done.consumed);
      if (decoder.AvailableInput() != input.size() || decoder.AvailableOutput() != row.size() - done.produced)
        __builtin_trap();
      output.insert(output.end(), row.begin(), row.begin() + std::ptrdiff_t(done.produced));
      if (decoder.LastResult() != Z_OK) break;
    }
    if (decoder.LastResult() != Z_OK) break;
  }
  decoder.FinishExpand();
  std::uint32_t sum = 0;
  for (std::uint8_t byte : output) sum += byte;
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
