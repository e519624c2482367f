// JPEG data of TIFF compression 7 (and 6 where the file holds a complete
// stream): each strip or tile is a JPEG stream, completed by the tables of the
// JPEGTables field, decoded through libjpeg.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/jpeg_segment.h"
#include "image/decoder.h"

class TTiffJpegDecoder : public TDecoder {
 public:
  // tables: the JPEGTables field (may be empty; must outlive the decoder).
  // components: samples each pixel of a strip or tile holds.
  TTiffJpegDecoder(std::span<const std::uint8_t> tables, TJpegSegmentColour colour, int components);

  // The frame of the next Expand: at most maxWidth x maxHeight pixels; `width`
  // pixels of each row are written, rows `stride` bytes apart.
  void SetFrame(std::uint32_t maxWidth, std::uint32_t maxHeight, std::uint32_t width, std::size_t stride);

  // Decodes the stream of the input into the whole rows of the output (at most
  // maxHeight of them); rows the stream does not reach are left as they were. A
  // stream libjpeg cannot decode, or whose frame is larger than the strip or tile
  // or has other components, raises EDecodeError with the compression-error
  // message naming "TIF/TIFF"; memory that cannot be had EOutOfMemory. Reports
  // the whole input as consumed and, as produced, the rows it may have written,
  // stride bytes each.
  TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) override;

 private:
  std::span<const std::uint8_t> tables;
  TJpegSegmentColour colour;
  int components;
  std::uint32_t maxWidth = 0;
  std::uint32_t maxHeight = 0;
  std::uint32_t width = 0;
  std::size_t stride = 0;
};
