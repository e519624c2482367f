// The floor under a PNG conversion in one process, on the 4000 by 3000
// photo-like PNG of png_decode_bench: zlib inflating the file's image data (the
// IDAT chunks' bytes, joined once beforehand) and libjpeg-turbo compressing its
// 24-bit bitmap with the settings of our compressor (blue-green-red rows, quality
// 90, libjpeg defaults otherwise, floating-point DCT, no optimisation), each
// alone and one after the other. Beside them, what a conversion does in
// process: the PNG reader with the streamed compressor following its rows.
// With two cores the conversion can take less than the two parts one after the
// other only because loading and compressing overlap.
//   png_floor_bench --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                   --benchmark_display_aggregates_only=true
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"
#include "graphics/streamed_jpeg.h"
#include "image/png_reader.h"
#include "photo_png.h"
#include "platform/stream.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr std::size_t RawBytes = static_cast<std::size_t>(Width * 3 + 1) * Height;

const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> picture = photo_png::MakePhotoPng(Width, Height);
  return picture;
}

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// The data of every IDAT chunk, in order: the zlib stream of the image.
const std::vector<std::uint8_t>& ImageData() {
  static const std::vector<std::uint8_t> data = [] {
    const std::vector<std::uint8_t>& file = Picture();
    std::vector<std::uint8_t> joined;
    for (std::size_t at = 8; at + 12 <= file.size();) {
      const std::uint32_t length = BigEndian32(&file[at]);
      if (std::equal(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 8), "IDAT"))
        joined.insert(joined.end(), file.begin() + std::ptrdiff_t(at + 8),
                      file.begin() + std::ptrdiff_t(at + 8 + length));
      at += 12 + length;
    }
    return joined;
  }();
  return data;
}

// The 24-bit bitmap the PNG reader makes of the picture.
const TBitmap& Bitmap() {
  static const std::unique_ptr<TBitmap> bitmap = [] {
    TMemoryStream stream;
    stream.Adopt(std::vector<std::uint8_t>(Picture()));
    TPNGGraphic graphic;
    graphic.LoadFromStream(stream);
    auto loaded = std::make_unique<TBitmap>();
    loaded->Assign(std::move(graphic));
    return loaded;
  }();
  return *bitmap;
}

// Inflates the whole image into a window of output reused piece by piece, as a
// reader hands each piece on; the bytes inflated.
std::size_t Inflate() {
  static std::vector<std::uint8_t> window(std::size_t{1} << 18);
  const std::vector<std::uint8_t>& data = ImageData();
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
  if (result != Z_STREAM_END || total != RawBytes) throw std::runtime_error("the image data did not inflate");
  return total;
}

// Compresses the bitmap with libjpeg directly; the JPEG's size.
std::size_t Compress() {
  const TBitmap& bitmap = Bitmap();
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* output = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &output, &size);
  info.image_width = Width;
  info.image_height = Height;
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

void BM_Inflate(benchmark::State& state) {
  ImageData();
  for (auto _ : state) benchmark::DoNotOptimize(Inflate());
  state.counters["idat_MB"] = double(ImageData().size()) / 1e6;
}

void BM_Compress(benchmark::State& state) {
  Bitmap();
  for (auto _ : state) benchmark::DoNotOptimize(Compress());
}

void BM_InflateThenCompress(benchmark::State& state) {
  ImageData();
  Bitmap();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Inflate());
    benchmark::DoNotOptimize(Compress());
  }
}

// The PNG reader loading the picture while the streamed compressor follows its
// rows on a thread of its own, as a conversion does.
void BM_ReaderWithStreamedJpeg(benchmark::State& state) {
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(Picture()));
  for (auto _ : state) {
    stream.SetPosition(0);
    TJPEGImage jpeg;
    TMemoryStream output;
    TStreamedJpeg streamed(jpeg);
    TPNGGraphic graphic;
    graphic.SetRowsWatcher(&streamed);
    graphic.LoadFromStream(stream);
    if (!streamed.Finish(graphic, output)) state.SkipWithError("the rows were not compressed as they loaded");
    benchmark::DoNotOptimize(output.Size());
  }
}

BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateThenCompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderWithStreamedJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
