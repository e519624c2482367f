// The floor programs of bench/formats_at_floor.sh, in one process on the PNG the
// script writes: libjpeg-turbo compressing the picture's 24-bit bitmap alone,
// and zlib and libdeflate each inflating the PNG's image data alone (its IDAT
// chunks' bytes, joined once beforehand).
//   format_floor_bench PNG_FILE --benchmark_repetitions=7
//                      --benchmark_display_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "floor_parts.h"
#include "graphics/bitmap.h"
#include "image/png_reader.h"
#include "platform/stream.h"

namespace {

struct TFloorInputs {
  std::vector<std::uint8_t> imageData;
  TBitmap bitmap;
  std::vector<std::uint8_t> rows;  // the filtered rows, one filter byte each
};

TFloorInputs& Inputs() {
  static TFloorInputs inputs;
  return inputs;
}

void Load(const std::string& fileName) {
  TMemoryStream stream;
  {
    TFileStream file(fileName);
    stream.Adopt(ReadRemainingBytes(file));
  }
  std::vector<std::uint8_t> bytes(stream.Data(), stream.Data() + stream.Size());
  TPNGGraphic graphic;
  graphic.LoadFromStream(stream);
  TFloorInputs& inputs = Inputs();
  inputs.bitmap.Assign(std::move(graphic));
  if (inputs.bitmap.PixelFormat() != TPixelFormat::pf24bit) throw std::runtime_error("not an 8-bit RGB picture");
  inputs.imageData = floor_parts::JoinedImageData(bytes);
  inputs.rows.resize((std::size_t(inputs.bitmap.Width()) * 3 + 1) * std::size_t(inputs.bitmap.Height()));
}

void BM_CompressAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(floor_parts::Compress(Inputs().bitmap));
}

void BM_ZlibInflateAlone(benchmark::State& state) {
  TFloorInputs& inputs = Inputs();
  for (auto _ : state) benchmark::DoNotOptimize(floor_parts::InflateWithZlib(inputs.imageData, inputs.rows.size()));
}

void BM_LibdeflateInflateAlone(benchmark::State& state) {
  TFloorInputs& inputs = Inputs();
  for (auto _ : state) benchmark::DoNotOptimize(floor_parts::InflateWithLibdeflate(inputs.imageData, inputs.rows));
}

BENCHMARK(BM_CompressAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibInflateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibdeflateInflateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: format_floor_bench PNG_FILE [benchmark options]\n");
    return 2;
  }
  Load(argv[1]);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
