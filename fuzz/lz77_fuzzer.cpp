// zlib streams of any shape, fed in pieces the way the PNG reader feeds IDAT chunks
// into row buffers. Bytes 0-1: output size (little-endian); byte 2: input piece
// size; byte 3: output piece size; the rest is the stream.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    const std::uint8_t* source = piece.data();
    const std::uint8_t* const end = piece.data() + piece.size();
    while (source < end && output.size() < unpackedSize) {
      std::vector<std::uint8_t> row(std::min(outputPiece, unpackedSize - output.size()));
      std::uint8_t* target = row.data();
      const std::uint8_t* const before = source;
      decoder.Expand(source, target, std::int32_t(end - source), std::int32_t(row.size()));
      if (source < before || source > end || target < row.data() ||
          target > row.data() + row.size())
        __builtin_trap();
      if (decoder.AvailableInput() != std::size_t(end - source) ||
          decoder.AvailableOutput() != std::size_t(row.data() + row.size() - target))
        __builtin_trap();
      output.insert(output.end(), row.data(), target);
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
