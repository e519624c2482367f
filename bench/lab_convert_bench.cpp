// Converting a 4000 by 3000 CIE L*a*b* picture to bitmap rows with the colour
// manager, as the PSD reader hands it over (three planes per row, 8 and 16-bit
// big-endian samples) and as an 8-bit TIFF does (interleaved): the whole
// picture per iteration.
//   lab_convert_bench --benchmark_repetitions=6 --benchmark_display_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "image/color_manager.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;

// One row of each plane, varied over the whole sample range; rows differ by an offset.
std::vector<std::uint8_t> MakePlane(int plane, int sampleBytes) {
  std::vector<std::uint8_t> row(std::size_t(Width) * sampleBytes);
  for (int x = 0; x < Width; ++x)
    for (int byte = 0; byte < sampleBytes; ++byte)
      row[std::size_t(x * sampleBytes + byte)] = std::uint8_t((x * (3 + plane) + byte * 97 + plane * 40) & 0xFF);
  return row;
}

void ConvertPicture(benchmark::State& state, int bits, bool planar) {
  TColorManager manager;
  manager.SetSrcSampleBits(bits);
  manager.SetDstSampleBits(8);
  manager.SetSrcSampleCount(3);
  manager.SetDstSampleCount(3);
  manager.SetSrcScheme(SchemeLab);
  manager.SetDstScheme(SchemeBGR);
  manager.SrcFlags = OptLabScaleL | OptLabOffsetAB | (bits == 16 ? OptSwap16 : 0);
  const int sampleBytes = bits / 8;
  const std::vector<std::uint8_t> planes[3] = {MakePlane(0, sampleBytes), MakePlane(1, sampleBytes),
                                               MakePlane(2, sampleBytes)};
  std::vector<std::uint8_t> interleaved(std::size_t(Width) * 3 * sampleBytes);
  for (std::size_t index = 0; index < interleaved.size(); ++index)
    interleaved[index] = planes[index % 3][index / 3];
  std::vector<std::uint8_t> target(std::size_t(Width) * 3);
  for (auto _ : state) {
    for (int y = 0; y < Height; ++y) {
      if (planar) {
        const std::uint8_t* sources[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
        manager.ConvertPixels(sources, 3, 0xFF, Width, target.data());
      } else {
        manager.ConvertPixels(interleaved.data(), 0xFF, Width, target.data());
      }
      benchmark::DoNotOptimize(target.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(Width) * Height);
}

void BM_Lab8Planes(benchmark::State& state) { ConvertPicture(state, 8, true); }
void BM_Lab16Planes(benchmark::State& state) { ConvertPicture(state, 16, true); }
void BM_Lab8Interleaved(benchmark::State& state) { ConvertPicture(state, 8, false); }

BENCHMARK(BM_Lab8Planes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lab16Planes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lab8Interleaved)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
