// Small JPEG streams for the TIFF reader's tests, made with libjpeg: either
// whole, or as a tables-only stream and an abbreviated stream without tables,
// as JPEG-compressed TIFF files keep them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace jpeg_testing {

enum class TJpegKind { Grey, YCbCr, Rgb, Cmyk };

struct TJpegStreams {
  std::vector<std::uint8_t> tables;  // empty when the image stream holds them
  std::vector<std::uint8_t> image;
};

inline std::vector<std::uint8_t> Collect(unsigned char* bytes, unsigned long size) {
  std::vector<std::uint8_t> out(bytes, bytes + size);
  std::free(bytes);
  return out;
}

// samples: width x height pixels of 1 (grey), 3 (RGB, turned into YCbCr for
// kind YCbCr) or 4 (CMYK) interleaved samples. hSampling, vSampling: the luma
// sampling factors of YCbCr (2, 2 for 4:2:0).
inline TJpegStreams EncodeJpeg(const std::vector<std::uint8_t>& samples, int width, int height, TJpegKind kind,
                               bool separateTables, int hSampling = 1, int vSampling = 1) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  const int components = kind == TJpegKind::Grey ? 1 : kind == TJpegKind::Cmyk ? 4 : 3;
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = kind == TJpegKind::Grey ? JCS_GRAYSCALE : kind == TJpegKind::Cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (kind == TJpegKind::Rgb) jpeg_set_colorspace(&info, JCS_RGB);
  if (kind == TJpegKind::Cmyk) jpeg_set_colorspace(&info, JCS_CMYK);
  // As TIFF writers do: no JFIF or Adobe marker, the TIFF fields tell the colour.
  info.write_JFIF_header = FALSE;
  info.write_Adobe_marker = FALSE;
  if (kind == TJpegKind::YCbCr) {
    info.comp_info[0].h_samp_factor = hSampling;
    info.comp_info[0].v_samp_factor = vSampling;
  }
  TJpegStreams streams;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  if (separateTables) {
    jpeg_mem_dest(&info, &bytes, &size);
    jpeg_write_tables(&info);
    streams.tables = Collect(bytes, size);
    bytes = nullptr;
    size = 0;
  }
  jpeg_mem_dest(&info, &bytes, &size);
  jpeg_start_compress(&info, separateTables ? FALSE : TRUE);
  for (int y = 0; y < height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(y) * std::size_t(width) * std::size_t(components));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  streams.image = Collect(bytes, size);
  jpeg_destroy_compress(&info);
  return streams;
}

}  // namespace jpeg_testing
