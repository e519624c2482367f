/*
 * Decodes one JPEG strip or tile at a time by describing it to DecodeJpegSegment; Expand works
 * from the frame SetFrame stored last, which stays in force for later calls.
 */
#include "image/tiff_jpeg_decoder.h"

#include <algorithm>

#include "image/image_messages.h"
#include "platform/checked_size.h"

TTiffJpegDecoder::TTiffJpegDecoder(std::span<const std::uint8_t> tables, TJpegSegmentColour colour, int components)
    : tables(tables), colour(colour), components(components) {}

void TTiffJpegDecoder::SetFrame(std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t rowWidth,
                                std::size_t rowStride) {
  maxWidth = frameWidth;
  maxHeight = frameHeight;
  width = rowWidth;
  stride = rowStride;
}

TExpandResult TTiffJpegDecoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // Until SetFrame gives a stride there is no row to fill, and the divisions by stride below need
  // it nonzero.
  if (stride == 0) return {};
  // Never more pixels a row than the row holds.
  const std::size_t pixels = std::min<std::size_t>(width, stride / std::size_t(std::max(components, 1)));
  TJpegSegment segment;
  segment.tables = tables;
  segment.data = input;
  segment.colour = colour;
  segment.components = components;
  segment.maxWidth = maxWidth;
  segment.maxHeight = maxHeight;
  // With 3 components and a stride of 240, a width of 100 is cut to 80.
  segment.width = std::uint32_t(pixels);
  // A partial last row is left out: 1000 bytes at stride 300 give 3 rows.
  segment.rows = std::uint32_t(std::min<std::size_t>(output.size() / stride, maxHeight));
  segment.target = output.data();
  segment.stride = stride;
  switch (DecodeJpegSegment(segment)) {
    case TJpegSegmentResult::Decoded: return {input.size(), std::size_t(segment.rows) * stride};
    case TJpegSegmentResult::OutOfMemory: throw EOutOfMemory(OutOfMemoryText);
    default: throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
