// Expanding the LZW strips of a 4000 by 3000 photo-like RGB picture with
// horizontal differencing, one row per strip as libtiff writes them by default:
// the decoder's own share of a TIFF conversion, in bytes of output per second.
//   tiff_lzw_bench --benchmark_repetitions=10 --benchmark_display_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/tiff_lzw_decoder.h"
#include "image/tiff_lzw_writer.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr std::size_t RowBytes = std::size_t(Width) * 3;

// The same picture as the PNG benchmark's, differenced as predictor 2 stores it.
std::vector<std::vector<std::uint8_t>> MakeStrips() {
  std::vector<std::vector<std::uint8_t>> strips;
  std::vector<std::uint8_t> row(RowBytes);
  std::uint32_t noise = 12345;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      double red = 40 + 160.0 * x / Width + 30 * std::sin(y / 170.0);
      double green = 60 + 120.0 * y / Height + 25 * std::cos((x + y) / 230.0);
      double blue = 90 + 80 * std::sin(x / 400.0) * std::cos(y / 300.0);
      double dx = x - 2600.0, dy = y - 1200.0;
      if (dx * dx + dy * dy < 600.0 * 600.0) red += 50, green += 40, blue += 20;
      if (y > 2200 && y < 2500) red *= 0.5, green *= 0.5, blue *= 0.6;
      const double values[3] = {red, green, blue};
      for (int channel = 0; channel < 3; ++channel) {
        noise = noise * 1103515245u + 12345u;
        const double value = values[channel] + double((noise >> 16) % 7) - 3;
        row[std::size_t(x) * 3 + std::size_t(channel)] = std::uint8_t(std::lround(std::fmin(255, std::fmax(0, value))));
      }
    }
    for (std::size_t index = RowBytes - 1; index >= 3; --index) row[index] = std::uint8_t(row[index] - row[index - 3]);
    strips.push_back(tiff_lzw_testing::EncodeLzw(row, true));
    // The writer is checked against the decoder under test on every row.
    std::vector<std::uint8_t> decoded(RowBytes);
    const std::uint8_t* source = strips.back().data();
    std::uint8_t* target = decoded.data();
    TTIFFLZWDecoder().Expand(source, target, std::int32_t(strips.back().size()), std::int32_t(RowBytes));
    if (decoded != row) throw std::runtime_error("LZW round trip failed on row " + std::to_string(y));
  }
  return strips;
}

void BM_TiffLzwStrips(benchmark::State& state) {
  static const std::vector<std::vector<std::uint8_t>> strips = MakeStrips();
  std::vector<std::uint8_t> output(RowBytes * Height);
  TTIFFLZWDecoder decoder;
  for (auto _ : state) {
    for (std::size_t strip = 0; strip < strips.size(); ++strip) {
      const std::uint8_t* source = strips[strip].data();
      std::uint8_t* target = output.data() + strip * RowBytes;
      decoder.Expand(source, target, std::int32_t(strips[strip].size()), std::int32_t(RowBytes));
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(output.size()));
}
BENCHMARK(BM_TiffLzwStrips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
