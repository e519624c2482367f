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
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/jpeg_image.h"
#include "graphics/streamed_jpeg.h"
#include "floor_parts.h"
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

// The data of every IDAT chunk, in order: the zlib stream of the image.
const std::vector<std::uint8_t>& ImageData() {
  static const std::vector<std::uint8_t> data = floor_parts::JoinedImageData(Picture());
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

std::size_t Inflate() { return floor_parts::InflateWithZlib(ImageData(), RawBytes); }

std::size_t Compress() { return floor_parts::Compress(Bitmap()); }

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
