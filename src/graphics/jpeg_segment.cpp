/*
 * Decodes one JPEG segment of a larger picture into the caller's buffer, with coding tables
 * optionally supplied as a separate stream. The tables are read first into the same decompressor,
 * then the segment's header is checked against the expected size, precision and components before
 * its pixels are decoded. Rows pass through a buffer of their own, so only the part that fits the
 * segment's area is copied. A libjpeg error jumps back to DecodeJpegSegment, which turns its code
 * into a result.
 */
#include "graphics/jpeg_segment.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/jpeg_error.h"
#include "graphics/jpeg_rewrite.h"

namespace {

// Everything the library touches between setjmp and longjmp lives here, reached
// through one pointer that does not change.
struct TSegmentState {
  jpeg_decompress_struct source{};
  TJpegErrorManager error;
  jpeg_progress_mgr progress{};
  // Kept here and not in Decode, because a longjmp out of Decode would skip the destructor of a
  // local vector.
  std::vector<std::uint8_t> row;

  // Runs on every way out, after a jump too; on a decompressor still zeroed, libjpeg finds no
  // memory manager and frees nothing.
  ~TSegmentState() { jpeg_destroy_decompress(&source); }
};

// Each progressive scan is a pass over the whole coefficient store; a stream of
// endless tiny scans would take without bound.
extern "C" void LimitSegmentScans(j_common_ptr info) {
  auto* source = reinterpret_cast<j_decompress_ptr>(info);
  if (source->input_scan_number > MaxProgressiveScans) {
    // Any code but JERR_OUT_OF_MEMORY makes the caller report Damaged, so too many scans count as
    // damage.
    info->err->msg_code = JERR_NOT_COMPILED;
    info->err->error_exit(info);
  }
}

// Must run between reading the header, which sets libjpeg's own guess of the colour space, and
// starting the decoder, which fixes the conversion.
bool ChooseColour(jpeg_decompress_struct& source, const TJpegSegment& segment) {
  if (source.num_components != segment.components) return false;
  switch (segment.colour) {
    case TJpegSegmentColour::AsStored:
      // Equal spaces on both sides make libjpeg pass the components through unconverted.
      source.jpeg_color_space = JCS_UNKNOWN;
      source.out_color_space = JCS_UNKNOWN;
      return true;
    case TJpegSegmentColour::YCbCrToRgb:
      if (source.num_components != 3) return false;
      source.jpeg_color_space = JCS_YCbCr;
      source.out_color_space = JCS_RGB;
      return true;
    // The stored space stays as libjpeg read it from the markers; only the output is chosen, by
    // component count.
    case TJpegSegmentColour::AsMarked:
      if (source.num_components == 3) source.out_color_space = JCS_RGB;
      else if (source.num_components == 4) source.out_color_space = JCS_CMYK;
      else if (source.num_components == 1) source.out_color_space = JCS_GRAYSCALE;
      else return false;
      return true;
  }
  return false;
}

// Runs between setjmp and the end; libjpeg's errors leave it by longjmp.
TJpegSegmentResult Decode(TSegmentState& state, const TJpegSegment& segment) {
  jpeg_decompress_struct& source = state.source;
  jpeg_create_decompress(&source);
  if (!segment.tables.empty()) {
    // The tables stay with the decompressor for the stream that follows; a
    // table stream that holds a frame too is left before its data.
    jpeg_mem_src(&source, segment.tables.data(), static_cast<unsigned long>(segment.tables.size()));
    // Aborting drops the frame but keeps the quantisation and Huffman tables; a stream of tables
    // alone has already left the decompressor ready for the next source.
    if (jpeg_read_header(&source, FALSE) == JPEG_HEADER_OK) jpeg_abort_decompress(&source);
  }
  jpeg_mem_src(&source, segment.data.data(), static_cast<unsigned long>(segment.data.size()));
  if (jpeg_read_header(&source, TRUE) != JPEG_HEADER_OK) return TJpegSegmentResult::Damaged;
  // Tested before jpeg_start_decompress, so an oversized frame is turned away before its working
  // memory is allocated.
  if (source.image_width > segment.maxWidth || source.image_height > segment.maxHeight ||
      source.data_precision != 8 || !ChooseColour(source, segment))
    return TJpegSegmentResult::WrongFrame;
  state.progress.progress_monitor = LimitSegmentScans;
  source.progress = &state.progress;
  jpeg_start_decompress(&source);
  const std::size_t rowBytes = std::size_t(source.output_width) * std::size_t(source.output_components);
  // The coded frame may be wider than the area wanted: with width 100, a 128-pixel RGB frame
  // decodes 384 bytes a row and copies 300. A narrower frame leaves the rest of each target row
  // untouched.
  const std::size_t keptBytes =
      std::min<std::size_t>(segment.width, source.output_width) * std::size_t(source.output_components);
  try {
    state.row.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    return TJpegSegmentResult::OutOfMemory;
  }
  const std::uint32_t rows = std::min<std::uint32_t>(segment.rows, source.output_height);
  while (source.output_scanline < rows) {
    std::uint8_t* line = state.row.data();
    JSAMPROW pointer = line;
    // Taken before the read, which advances output_scanline past the row just decoded.
    const std::uint32_t at = source.output_scanline;
    if (jpeg_read_scanlines(&source, &pointer, 1) != 1) break;
    std::memcpy(segment.target + std::size_t(at) * segment.stride, line, keptBytes);
  }
  // Abort and not finish: jpeg_finish_decompress raises an error while rows remain unread, as they
  // do when the frame is taller than segment.rows.
  jpeg_abort_decompress(&source);
  return TJpegSegmentResult::Decoded;
}

}  // namespace

TJpegSegmentResult DecodeJpegSegment(const TJpegSegment& segment) {
  // Nothing to decode counts as success and leaves the target as the caller filled it.
  if (segment.data.empty() || segment.rows == 0 || segment.width == 0) return TJpegSegmentResult::Decoded;
  std::unique_ptr<TSegmentState> state;
  try {
    state = std::make_unique<TSegmentState>();
  } catch (const std::bad_alloc&) {
    return TJpegSegmentResult::OutOfMemory;
  }
  InstallErrorManager(state->error);
  state->source.err = &state->error.base;
  if (setjmp(state->error.jump)) {
    return state->error.messageCode == JERR_OUT_OF_MEMORY ? TJpegSegmentResult::OutOfMemory
                                                          : TJpegSegmentResult::Damaged;
  }
  return Decode(*state, segment);
}
