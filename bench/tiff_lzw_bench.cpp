// Expanding the LZW strips of a 4000 by 3000 photo-like RGB picture with
// horizontal differencing, one row per strip as libtiff writes them by default:
// the decoder's own share of a TIFF conversion, in bytes of output per second.
//   tiff_lzw_bench --benchmark_repetitions=10 --benchmark_display_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/tiff_lzw_decoder.h"
#include "image/tiff_lzw_writer.h"
#include "photo_rows.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr std::size_t RowBytes = std::size_t(Width) * 3;

// The same picture as the PNG benchmark's, differenced as predictor 2 stores it.
std::vector<std::vector<std::uint8_t>> MakeStrips() {
  std::vector<std::vector<std::uint8_t>> strips;
  std::vector<std::uint8_t> row(RowBytes);
  TPhotoRows photo(Width, Height);
  for (int y = 0; y < Height; ++y) {
    photo.Next(y, row.data());
    for (std::size_t index = RowBytes - 1; index >= 3; --index) row[index] = std::uint8_t(row[index] - row[index - 3]);
    strips.push_back(tiff_lzw_testing::EncodeLzw(row, true));
    // The writer is checked against the decoder under test on every row.
    std::vector<std::uint8_t> decoded(RowBytes);
    const TExpandResult done = TTIFFLZWDecoder().Expand(strips.back(), decoded);
    if (decoded != row || done.produced != RowBytes) throw std::runtime_error("LZW round trip failed on row " + std::to_string(y));
  }
  return strips;
}

void BM_TiffLzwStrips(benchmark::State& state) {
  static const std::vector<std::vector<std::uint8_t>> strips = MakeStrips();
  std::vector<std::uint8_t> output(RowBytes * Height);
  TTIFFLZWDecoder decoder;
  for (auto _ : state) {
    for (std::size_t strip = 0; strip < strips.size(); ++strip)
      decoder.Expand(strips[strip], std::span(output).subspan(strip * RowBytes, RowBytes));
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(output.size()));
}
BENCHMARK(BM_TiffLzwStrips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
