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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t unpackedSize = size_t(data[0] | (data[1] << 8));
  const size_t inputPiece = size_t(data[2]) + 1;
  const size_t outputPiece = size_t(data[3]) * 64 + 1;
  const std::vector<uint8_t> packed(data + 4, data + size);
  std::vector<uint8_t> output;
  TLZ77Decoder decoder(1);
  decoder.StartExpand();
  size_t offset = 0;
  while (offset < packed.size() && output.size() < unpackedSize) {
    // Each piece lives in its own exactly sized buffer so over-reads show.
    const size_t pieceSize = std::min(inputPiece, packed.size() - offset);
    const std::vector<uint8_t> piece(packed.begin() + offset, packed.begin() + offset + pieceSize);
    offset += pieceSize;
    const uint8_t* source = piece.data();
    const uint8_t* const end = piece.data() + piece.size();
    while (source < end && output.size() < unpackedSize) {
      std::vector<uint8_t> row(std::min(outputPiece, unpackedSize - output.size()));
      uint8_t* target = row.data();
      const uint8_t* const before = source;
      decoder.Expand(source, target, int32_t(end - source), int32_t(row.size()));
      if (source < before || source > end || target < row.data() ||
          target > row.data() + row.size())
        __builtin_trap();
      if (decoder.AvailableInput() != size_t(end - source) ||
          decoder.AvailableOutput() != size_t(row.data() + row.size() - target))
        __builtin_trap();
      output.insert(output.end(), row.data(), target);
      if (decoder.LastResult() != Z_OK) break;
    }
    if (decoder.LastResult() != Z_OK) break;
  }
  decoder.FinishExpand();
  uint32_t sum = 0;
  for (uint8_t byte : output) sum += byte;
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
