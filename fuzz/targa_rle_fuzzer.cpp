// Targa run-length packets, two ways. Row by row with Expand, each row from where
// the previous one stopped; and as the Targa reader expands a picture with
// ExpandPiece, packets running on from row to row, the input offered a few bytes
// at a time, which must give what one call over the whole picture gives.
// Byte 0: pixel depth choice; bytes 1-2: pixels per row; byte 3: row count (low
// four bits) and input piece size (high four bits); the rest is the compressed data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/targa_rle_decoder.h"

namespace {

// Everything in exactly sized heap buffers, so any overrun shows.
void ExpandRows(const std::vector<uint8_t>& packed, int32_t depth, int32_t pixels, int32_t rows,
                int32_t bytesPerPixel, uint32_t& sum) {
  const uint8_t* const end = packed.data() + packed.size();
  const uint8_t* source = packed.data();
  TTargaRLEDecoder decoder(depth);
  for (int32_t row = 0; row < rows; ++row) {
    std::vector<uint8_t> output(size_t(pixels) * size_t(bytesPerPixel), 0);
    uint8_t* target = output.data();
    const uint8_t* const rowStart = source;
    decoder.Expand(source, target, int32_t(end - source), pixels);
    if (source < rowStart || source > end || target != output.data()) __builtin_trap();
    for (uint8_t byte : output) sum += byte;
  }
}

std::vector<uint8_t> ExpandWhole(const std::vector<uint8_t>& packed, int32_t depth, size_t pictureBytes,
                                 int32_t pictureSize) {
  std::vector<uint8_t> output(pictureBytes, 0);
  TTargaRLEDecoder decoder(depth);
  decoder.StartExpand();
  const uint8_t* source = packed.data();
  uint8_t* target = output.data();
  decoder.ExpandPiece(source, target, int32_t(packed.size()), pictureSize);
  if (source < packed.data() || source > packed.data() + packed.size()) __builtin_trap();
  if (target < output.data() || target > output.data() + output.size()) __builtin_trap();
  return output;
}

// Rows of the picture, the input growing by pieceSize bytes whenever the
// decoder can go no further with what it was offered.
std::vector<uint8_t> ExpandInPieces(const std::vector<uint8_t>& packed, int32_t depth, int32_t pixels,
                                    int32_t rows, int32_t bytesPerPixel, size_t pieceSize) {
  std::vector<uint8_t> picture;
  TTargaRLEDecoder decoder(depth);
  decoder.StartExpand();
  size_t consumed = 0;
  size_t offered = std::min(pieceSize, packed.size());
  bool ended = false;
  for (int32_t row = 0; row < rows; ++row) {
    std::vector<uint8_t> output(size_t(pixels) * size_t(bytesPerPixel), 0);
    uint8_t* target = output.data();
    uint8_t* const rowEnd = output.data() + output.size();
    while (!ended && target < rowEnd) {
      std::vector<uint8_t> input(packed.begin() + std::ptrdiff_t(consumed), packed.begin() + std::ptrdiff_t(offered));
      const uint8_t* source = input.data();
      uint8_t* const before = target;
      decoder.ExpandPiece(source, target, int32_t(input.size()), int32_t((rowEnd - target) / bytesPerPixel));
      if (source < input.data() || source > input.data() + input.size()) __builtin_trap();
      if (target < before || target > rowEnd || (target - before) % bytesPerPixel != 0) __builtin_trap();
      consumed += size_t(source - input.data());
      if (target == before && source == input.data()) {
        if (offered == packed.size()) ended = true;
        offered = std::min(offered + pieceSize, packed.size());
      }
    }
    picture.insert(picture.end(), output.begin(), output.end());
  }
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int32_t kDepths[] = {8, 15, 16, 24, 32};
  const int32_t depth = data[0] < 250 ? kDepths[data[0] % 5] : data[0] - 250;
  const int32_t bytesPerPixel = depth == 8 ? 1 : depth == 24 ? 3 : depth == 32 ? 4 : 2;
  const int32_t pixels = (data[1] | (data[2] << 8)) % 16384;
  const int32_t rows = data[3] % 16 + 1;
  const size_t pieceSize = size_t(data[3] >> 4) * 7 + 1;
  const std::vector<uint8_t> packed(data + 4, data + size);
  uint32_t sum = 0;
  ExpandRows(packed, depth, pixels, rows, bytesPerPixel, sum);

  const std::vector<uint8_t> whole =
      ExpandWhole(packed, depth, size_t(pixels) * size_t(rows) * size_t(bytesPerPixel), pixels * rows);
  const std::vector<uint8_t> pieces = ExpandInPieces(packed, depth, pixels, rows, bytesPerPixel, pieceSize);
  if (whole != pieces) __builtin_trap();
  for (uint8_t byte : whole) sum += byte;
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
