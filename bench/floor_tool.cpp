// The floor programs a conversion is measured against, each timed in process
// on data read beforehand so that only the work itself counts:
//   floor_tool compress PIXELS WIDTH HEIGHT RUNS
//     libjpeg-turbo compressing top-down blue-green-red rows (WIDTH x 3 bytes
//     each, no padding) with our compressor's settings: quality 90, the
//     floating-point DCT, no optimised tables.
//   floor_tool inflate zlib|libdeflate PICTURE.png RUNS
//     inflating the PNG's image data (its IDAT chunks joined) whole into a
//     buffer of the size its rows need.
// Prints the median time of RUNS runs in milliseconds.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/jpeg_image.h"

namespace {

// The whole file as bytes. Failing to open it throws, while an empty file gives an empty vector,
// which the callers' size checks then turn down.
std::vector<std::uint8_t> ReadWhole(const std::string& fileName) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + fileName);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each run is timed separately and the times are sorted, so a few slow runs barely move the
// result. With an even count the upper of the two middle times is taken: 4 runs give index 2, the
// third smallest.
double MedianMilliseconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::size_t Compress(const std::vector<std::uint8_t>& pixels, int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // libjpeg's standard handler prints a fatal error and exits the process, so the calls below
  // return no status to check.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  // A null buffer and a zero size make libjpeg allocate the output and grow it as needed. The
  // buffer then belongs to this function, which frees it at the end.
  jpeg_mem_dest(&info, &output, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  // The defaults depend on the component count and colour space set above, and they overwrite
  // quality, DCT method and table optimisation, so those three are set afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, TJPEGImage::Quality, TRUE);
  info.dct_method = JDCT_FLOAT;
  info.optimize_coding = FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&pixels[std::size_t(info.next_scanline) * std::size_t(width) * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::free(output);
  return size;
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

struct TImageData {
  std::vector<std::uint8_t> compressed;  // the IDAT chunks' data, joined
  std::size_t inflatedSize = 0;          // filter byte and samples of every row
};

// Takes the picture's layout from fixed offsets: 33 bytes cover the 8-byte signature and the whole
// IHDR chunk (length, type, 13 data bytes, CRC).
TImageData ReadImageData(const std::vector<std::uint8_t>& file) {
  if (file.size() < 33) throw std::runtime_error("not a PNG");
  const std::uint32_t width = BigEndian32(&file[16]), height = BigEndian32(&file[20]);
  const int bitDepth = file[24], colourType = file[25];
  // Greyscale (0) and palette (3) pictures both have one sample per pixel.
  const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  // Interlacing splits the picture into passes with their own rows and filter bytes, so the size
  // formula below would not hold.
  if (file[28] != 0) throw std::runtime_error("interlaced pictures are not measured");
  TImageData data;
  // Rows are rounded up to whole bytes, then gain one filter byte each. At 8-bit RGB, 4000 by 3000
  // gives 12000 * 3000 + 3000 = 36003000 bytes.
  data.inflatedSize = (std::size_t(width) * channels * bitDepth + 7) / 8 * height + height;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = BigEndian32(&file[at]);
    // A chunk that runs past the end of the file stops the walk, keeping the IDAT data joined so
    // far.
    if (at + 12 + length > file.size()) break;
    if (std::equal(&file[at + 4], &file[at + 8], "IDAT"))
      data.compressed.insert(data.compressed.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  return data;
}

void InflateWithZlib(const TImageData& data, std::vector<std::uint8_t>& output) {
  // Holds the buffer's capacity going in and the bytes produced coming out, so a stream that
  // inflates to less than the rows need is caught too.
  uLongf size = uLongf(output.size());
  if (uncompress(output.data(), &size, data.compressed.data(), uLong(data.compressed.size())) != Z_OK ||
      size != output.size())
    throw std::runtime_error("zlib could not inflate the image data");
}

void InflateWithLibdeflate(libdeflate_decompressor* decompressor, const TImageData& data,
                           std::vector<std::uint8_t>& output) {
  // With no pointer for the produced size, libdeflate reports success only when the output is
  // filled exactly, so no separate size check is needed.
  if (libdeflate_zlib_decompress(decompressor, data.compressed.data(), data.compressed.size(), output.data(),
                                 output.size(), nullptr) != LIBDEFLATE_SUCCESS)
    throw std::runtime_error("libdeflate could not inflate the image data");
}

// Returns 0 after printing a time. A wrong mode, argument count or library name falls through to
// the usage text and 2.
int Run(int count, char** arguments) {
  const std::string mode = count > 1 ? arguments[1] : "";
  if (mode == "compress" && count == 6) {
    const int width = std::atoi(arguments[3]), height = std::atoi(arguments[4]), runs = std::atoi(arguments[5]);
    const std::vector<std::uint8_t> pixels = ReadWhole(arguments[2]);
    // atoi gives 0 for text that is not a number, so such a width or height is turned down here.
    if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * height * 3)
      throw std::runtime_error("the pixels do not fill the picture");
    std::printf("%.1f\n", MedianMilliseconds(runs, [&] { Compress(pixels, width, height); }));
    return 0;
  }
  if (mode == "inflate" && count == 5) {
    const std::string library = arguments[2];
    const TImageData data = ReadImageData(ReadWhole(arguments[3]));
    const int runs = std::atoi(arguments[4]);
    // Allocated and zeroed once, outside the timing, and reused by every run.
    std::vector<std::uint8_t> output(data.inflatedSize);
    if (library == "zlib") {
      std::printf("%.1f\n", MedianMilliseconds(runs, [&] { InflateWithZlib(data, output); }));
      return 0;
    }
    if (library == "libdeflate") {
      // One decompressor serves all runs, which keeps its allocation out of the measured time.
      libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
      std::printf("%.1f\n",
                  MedianMilliseconds(runs, [&] { InflateWithLibdeflate(decompressor, data, output); }));
      libdeflate_free_decompressor(decompressor);
      return 0;
    }
  }
  std::fprintf(stderr,
               "usage: floor_tool compress PIXELS WIDTH HEIGHT RUNS\n"
               "       floor_tool inflate zlib|libdeflate PICTURE.png RUNS\n");
  return 2;
}

}  // namespace

int main(int count, char** arguments) {
  try {
    return Run(count, arguments);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "floor_tool: %s\n", error.what());
    return 1;
  }
}
