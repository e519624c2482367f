#include "image/ccitt_decoder.h"

#include <algorithm>
#include <cstring>

#include "image/bit_run.h"

TCCITTDecoder::TCCITTDecoder(std::uint32_t options, bool swapBits, std::int32_t width)
    : options(options),
      swapBits(swapBits),
      width(width) {}

TCCITTDecoder::TRunEnd TCCITTDecoder::DecodeRun(const TFaxCodeTree& codes, std::int32_t& run) {
  run = 0;
  bool partOfRun = false;
  std::int32_t node = TFaxCodeTree::Root;
  for (;;) {
    node = codes.Walk(bits, node);
    if (node == TFaxCodeTree::InputEnded) return TRunEnd::InputEnded;
    if (node == TFaxCodeTree::NoCode) {
      // No code starts this way: drop the bits read so far and try again at the next
      // bit, so damaged data cannot stall the decoder.
      node = TFaxCodeTree::Root;
      continue;
    }
    const std::int16_t value = codes.Value(node);
    if (value == TFaxCodeTree::InnerNode) continue;
    node = TFaxCodeTree::Root;
    if (value == TFaxCodeTree::EndOfLine) {
      if (!partOfRun && EndOfLineEndsRow()) return TRunEnd::EndOfLineAtStart;
      // Inside a run, or for rows that need no end-of-line, the code is passed over.
      continue;
    }
    run = std::min(run + value, TFaxCodeTree::RunLimit);
    partOfRun = true;
    if (value < 64) return TRunEnd::Terminated;
  }
}

void TCCITTDecoder::WriteRun(std::int32_t run) {
  const std::int64_t length = std::min<std::int64_t>({run, pixelsMissing, outputBits - outputPosition});
  if (black) SetBitRun(output, outputPosition, outputPosition + length);
  outputPosition += length;
  pixelsMissing -= std::int32_t(length);
  ++runsInRow;
}

void TCCITTDecoder::EndRow() {
  // A row cut short by an end-of-line code keeps its missing pixels white, so the
  // next row still starts at its own place in the output.
  outputPosition = std::min(outputBits, outputPosition + pixelsMissing);
  outputPosition = std::min(outputBits, (outputPosition + 7) & ~std::int64_t(7));
  black = false;
  pixelsMissing = width;
  runsInRow = 0;
  if (RowsByteAligned()) bits.AlignToByte();
}

TExpandResult TCCITTDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::size_t outputBytes = unpacked.size();
  reachedBytes = outputBytes;
  if (outputBytes == 0) return {};
  std::memset(unpacked.data(), 0, outputBytes);
  // Rows without pixels would never end a run; such an image stays white.
  if (width <= 0) return {0, outputBytes};

  bits.Start(packed, swapBits);
  output = unpacked.data();
  outputBits = std::int64_t(outputBytes) * 8;
  outputPosition = 0;
  black = false;
  pixelsMissing = width;
  runsInRow = 0;

  while (bits.More() && outputPosition < outputBits) {
    std::int32_t run = 0;
    const TRunEnd end = DecodeRun(TFaxCodeTree::Of(black), run);
    if (end == TRunEnd::EndOfLineAtStart) {
      // An end-of-line code before the first run of a row only marks where it begins.
      if (runsInRow > 0) EndRow();
      continue;
    }
    WriteRun(run);
    black = !black;
    if (pixelsMissing == 0) EndRow();
  }
  const std::size_t consumed = bits.BytesRead();
  bits.Stop();
  output = nullptr;
  // Rows end on byte boundaries: whole rows are those before the position's row.
  const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
  reachedBytes = std::size_t(outputPosition / 8) / rowBytes * rowBytes;
  if (outputPosition == outputBits) reachedBytes = outputBytes;
  return {consumed, outputBytes};
}
