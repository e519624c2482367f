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
#include <span>
#include <vector>

#include "image/targa_rle_decoder.h"

namespace {

// Everything in exactly sized heap buffers, so any overrun shows.
void ExpandRows(const std::vector<std::uint8_t>& packed, std::int32_t depth, std::int32_t pixels, std::int32_t rows,
                std::int32_t bytesPerPixel, std::uint32_t& sum) {
  std::span<const std::uint8_t> input(packed);
  TTargaRLEDecoder decoder(depth);
  for (std::int32_t row = 0; row < rows; ++row) {
    std::vector<std::uint8_t> output(std::size_t(pixels) * std::size_t(bytesPerPixel), 0);
    const TExpandResult done = decoder.Expand(input, output);
    if (done.consumed > input.size() || done.produced > output.size() || done.produced % std::size_t(bytesPerPixel) != 0)
      __builtin_trap();
    input = input.subspan(done.consumed);
    for (std::uint8_t byte : output) sum += byte;
  }
}

std::vector<std::uint8_t> ExpandWhole(const std::vector<std::uint8_t>& packed, std::int32_t depth, std::size_t pictureBytes) {
  std::vector<std::uint8_t> output(pictureBytes, 0);
  TTargaRLEDecoder decoder(depth);
  decoder.StartExpand();
  const TExpandResult done = decoder.ExpandPiece(packed, output);
  if (done.consumed > packed.size() || done.produced > output.size()) __builtin_trap();
  return output;
}

// Rows of the picture, the input growing by pieceSize bytes whenever the
// decoder can go no further with what it was offered.
std::vector<std::uint8_t> ExpandInPieces(const std::vector<std::uint8_t>& packed, std::int32_t depth, std::int32_t pixels,
                                    std::int32_t rows, std::int32_t bytesPerPixel, std::size_t pieceSize) {
  std::vector<std::uint8_t> picture;
  TTargaRLEDecoder decoder(depth);
  decoder.StartExpand();
  std::size_t consumed = 0;
  std::size_t offered = std::min(pieceSize, packed.size());
  bool ended = false;
  for (std::int32_t row = 0; row < rows; ++row) {
    std::vector<std::uint8_t> output(std::size_t(pixels) * std::size_t(bytesPerPixel), 0);
    std::span<std::uint8_t> rest(output);
    while (!ended && !rest.empty()) {
      const std::vector<std::uint8_t> input(packed.begin() + std::ptrdiff_t(consumed),
                                            packed.begin() + std::ptrdiff_t(offered));
      const TExpandResult done = decoder.ExpandPiece(input, rest);
      if (done.consumed > input.size()) __builtin_trap();
      if (done.produced > rest.size() || done.produced % std::size_t(bytesPerPixel) != 0) __builtin_trap();
      consumed += done.consumed;
      rest = rest.subspan(done.produced);
      if (done.produced == 0 && done.consumed == 0) {
        if (offered == packed.size()) ended = true;
        offered = std::min(offered + pieceSize, packed.size());
      }
    }
    picture.insert(picture.end(), output.begin(), output.end());
  }
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  static const std::int32_t kDepths[] = {8, 15, 16, 24, 32};
  const std::int32_t depth = data[0] < 250 ? kDepths[data[0] % 5] : data[0] - 250;
  const std::int32_t bytesPerPixel = depth == 8 ? 1 : depth == 24 ? 3 : depth == 32 ? 4 : 2;
  const std::int32_t pixels = (data[1] | (data[2] << 8)) % 16384;
  const std::int32_t rows = data[3] % 16 + 1;
  const std::size_t pieceSize = std::size_t(data[3] >> 4) * 7 + 1;
  const std::vector<std::uint8_t> packed(data + 4, data + size);
  std::uint32_t sum = 0;
  ExpandRows(packed, depth, pixels, rows, bytesPerPixel, sum);

  const std::vector<std::uint8_t> whole =
      ExpandWhole(packed, depth, std::size_t(pixels) * std::size_t(rows) * std::size_t(bytesPerPixel));
  const std::vector<std::uint8_t> pieces = ExpandInPieces(packed, depth, pixels, rows, bytesPerPixel, pieceSize);
  if (whole != pieces) __builtin_trap();
  for (std::uint8_t byte : whole) sum += byte;
  volatile std::uint32_t sink = sum;
  (void)sink;
  return 0;
}
