// The photo-like picture of photo_rows.h as a PNG file in memory: 8-bit RGB,
// written by libpng at zlib level 6 with libpng's own choice of filter per row.
#pragma once

#include <png.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "photo_rows.h"

namespace photo_png {

inline void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

inline void FlushNothing(png_structp) {}

inline std::vector<std::uint8_t> MakePhotoPng(int width, int height) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  std::vector<std::uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the picture");
  }
  png_set_write_fn(png, &file, WriteToVector, FlushNothing);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  TPhotoRows photo(width, height);
  for (int y = 0; y < height; ++y) {
    photo.Next(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

}  // namespace photo_png
