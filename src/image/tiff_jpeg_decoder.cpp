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

void TTiffJpegDecoder::Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                              std::int32_t unpackedSize) {
  if (stride == 0) return;
  // Never more pixels a row than the row holds.
  const std::size_t pixels = std::min<std::size_t>(width, stride / std::size_t(std::max(components, 1)));
  TJpegSegment segment;
  segment.tables = tables;
  segment.data = std::span<const std::uint8_t>(source, ClampedSize(packedSize));
  segment.colour = colour;
  segment.components = components;
  segment.maxWidth = maxWidth;
  segment.maxHeight = maxHeight;
  segment.width = std::uint32_t(pixels);
  segment.rows = std::uint32_t(std::min<std::size_t>(ClampedSize(unpackedSize) / stride, maxHeight));
  segment.target = target;
  segment.stride = stride;
  switch (DecodeJpegSegment(segment)) {
    case TJpegSegmentResult::Decoded: return;
    case TJpegSegmentResult::OutOfMemory: throw EOutOfMemory(OutOfMemoryText);
    default: throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
