// Decoding a 4000 by 3000 RGB PNG with the PNG reader against libpng decoding the
// same bytes into an RGB buffer; ours should take at most 1.3 times libpng's time.
// The picture is written once, with libpng at zlib level 6 and libpng's own
// choice of filters per row: a smooth photo-like gradient with noise and shapes.
// On a shared machine interleave the runs so that both see the same load:
//   png_decode_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                    --benchmark_display_aggregates_only=true
#include <png.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "image/png_reader.h"
#include "photo_png.h"
#include "platform/stream.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;

const std::vector<std::uint8_t>& Picture() {
  static const std::vector<std::uint8_t> picture = photo_png::MakePhotoPng(Width, Height);
  return picture;
}

struct TMemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<TMemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "read past the end");
  std::memcpy(data, source->data + source->position, length);
  source->position += length;
}

void BM_TPNGGraphic(benchmark::State& state) {
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(Picture()));
  for (auto _ : state) {
    stream.SetPosition(0);
    TPNGGraphic graphic;
    graphic.LoadFromStream(stream);
    benchmark::DoNotOptimize(graphic.ScanLine(Height - 1)[0]);
  }
  state.counters["file_MB"] = static_cast<double>(Picture().size()) / 1e6;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height);
}

void BM_Libpng(benchmark::State& state) {
  const std::vector<std::uint8_t>& picture = Picture();
  const std::size_t rowBytes = static_cast<std::size_t>(Width) * 3;
  for (auto _ : state) {
    // A fresh buffer each time, as the reader takes a fresh bitmap.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> pixels(
        static_cast<std::uint8_t*>(std::malloc(rowBytes * Height)), &std::free);
    TMemorySource source{picture.data(), picture.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    for (int y = 0; y < Height; ++y) png_read_row(png, pixels.get() + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get()[rowBytes * Height - 1]);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Width * Height);
}

BENCHMARK(BM_TPNGGraphic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
