// The parts a conversion cannot go below, shared by the floor benchmarks: a PNG's
// image data joined from its IDAT chunks, that data inflated by zlib (piece by
// piece into a reused window, as a streaming reader takes it) or by libdeflate
// (whole, into a buffer of the rows' size), and libjpeg-turbo compressing a
// 24-bit bitmap with our compressor's settings (blue-green-red rows, quality 90,
// libjpeg defaults otherwise, floating-point DCT, no optimisation).
#pragma once

#include <jpeglib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"

namespace floor_parts {

inline std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The data of every IDAT chunk of a PNG file, in order: the zlib stream of the image.
inline std::vector<std::uint8_t> JoinedImageData(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> joined;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian32(&file[at]);
    if (at + 12 + std::size_t(length) > file.size()) break;
    if (std::equal(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8), "IDAT"))
      joined.insert(joined.end(), file.begin() + std::ptrdiff_t(at + 8),
                    file.begin() + std::ptrdiff_t(at + 8 + length));
    at += 12 + length;
  }
  return joined;
}

// Inflates the stream into a 256 KB window reused piece by piece; the bytes inflated.
inline std::size_t InflateWithZlib(const std::vector<std::uint8_t>& data, std::size_t rowsBytes) {
  static std::vector<std::uint8_t> window(std::size_t{1} << 18);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = uInt(data.size());
  std::size_t total = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = window.data();
    stream.avail_out = uInt(window.size());
    result = inflate(&stream, Z_NO_FLUSH);
    total += window.size() - stream.avail_out;
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END || total != rowsBytes) throw std::runtime_error("the image data did not inflate");
  return total;
}

// Inflates the stream whole into rows, sized to the rows' bytes; the bytes inflated.
inline std::size_t InflateWithLibdeflate(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& rows) {
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  std::size_t produced = 0;
  if (decompressor == nullptr ||
      libdeflate_zlib_decompress(decompressor, data.data(), data.size(), rows.data(), rows.size(), &produced) !=
          LIBDEFLATE_SUCCESS ||
      produced != rows.size())
    throw std::runtime_error("the image data did not inflate");
  return produced;
}

// Compresses the 24-bit bitmap with libjpeg directly; the JPEG's size.
inline std::size_t Compress(const TBitmap& bitmap) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &output, &size);
  info.image_width = JDIMENSION(bitmap.Width());
  info.image_height = JDIMENSION(bitmap.Height());
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, TJPEGImage::Quality, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.optimize_coding = FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(int(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::free(output);
  return size;
}

}  // namespace floor_parts
