/*
 * Decodes a JPEG to BGR rows at a reduced size. The header is read first, the scale is chosen from
 * its dimensions, and the resulting size is checked before decoding starts. libjpeg's errors come
 * back through setjmp, so they end as false with the message text, like the failures found here.
 */
#include "graphics/jpeg_scaled_decode.h"

#include <algorithm>
#include <new>

#include "graphics/jpeg_error.h"

namespace {

// The largest picture a thumbnail is decoded at: beyond it the scaled
// decode would still take more memory than a report page is worth.
constexpr std::uint64_t LargestScaledPixels = std::uint64_t{16} << 20;

// Tries eighths from the smallest up. For a longer side of 4000 and atLeast 600, 1/8 gives 500,
// too few, and 2/8 gives 1000, so 2 is returned; a picture already smaller than atLeast gets 8,
// never an enlargement.
unsigned ScaleNumerator(const jpeg_decompress_struct& info, int atLeast) {
  const unsigned longer = std::max(info.image_width, info.image_height);
  for (unsigned numerator = 1; numerator < 8; ++numerator)
    if (longer * numerator / 8 >= unsigned(atLeast)) return numerator;
  return 8;
}

}  // namespace

bool DecodeJpegScaled(std::span<const std::uint8_t> bytes, int atLeast, TBgrPicture& picture, std::string& reason) {
  jpeg_decompress_struct info{};
  TJpegErrorManager error;
  InstallErrorManager(error);
  info.err = &error.base;
  // Set before setjmp: what the jump back must still see.
  TBgrPicture* const out = &picture;
  std::string* const because = &reason;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    *because = error.messageText;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.scale_num = ScaleNumerator(info, atLeast);
  info.scale_denom = 8;
  info.out_color_space = JCS_EXT_BGR;
  // Fills output_width and output_height from the scale without starting the decoder, so the limit
  // is tested before the large allocations.
  jpeg_calc_output_dimensions(&info);
  if (std::uint64_t(info.output_width) * info.output_height > LargestScaledPixels) {
    jpeg_destroy_decompress(&info);
    *because = "the picture is too large to show";
    return false;
  }
  jpeg_start_decompress(&info);
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  const std::size_t stride = std::size_t(out->width) * 3;
  try {
    out->bgr.assign(stride * out->height, 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    *because = "no memory for the picture";
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // Rows are decoded straight into the picture; output_scanline advances with each read, and at
    // width 100 row 2 starts at byte 600.
    JSAMPROW row = out->bgr.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
