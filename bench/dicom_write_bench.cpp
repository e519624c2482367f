// Writing a 256 MB stream as a DICOM file against one plain write of the same
// bytes into the same folder, each flushed to disk before it counts as written;
// the writer should stay within 10% of the plain write.
// On a shared machine interleave the runs so that both see the same load:
//   dicom_write_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//                     --benchmark_display_aggregates_only=true
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command/convert_data.h"
#include "dicom/dcm_writer.h"

namespace {

constexpr std::size_t StreamBytes = std::size_t{256} << 20;

const std::vector<std::uint8_t>& Stream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::vector<std::uint8_t> bytes(StreamBytes);
    for (std::size_t index = 0; index < bytes.size(); ++index) bytes[index] = static_cast<std::uint8_t>(index * 131);
    return bytes;
  }();
  return stream;
}

// TAVRUNE_BENCH_DIR, or the system's temporary folder.
std::filesystem::path Folder() {
  const char* configured = std::getenv("TAVRUNE_BENCH_DIR");
  std::filesystem::path folder = configured != nullptr ? std::filesystem::path(configured)
                                                       : std::filesystem::temp_directory_path() / "tavrune-bench";
  std::filesystem::create_directories(folder);
  return folder;
}

void BM_DicomWrite(benchmark::State& state) {
  const auto& stream = Stream();
  TDcmConvertData record;
  InitConvertData(record);
  record.Compressed = true;
  record.PixelDataPtr = stream.data();
  record.PixelDataSize = static_cast<std::int32_t>(stream.size());
  record.SamplesPerPixel = 3;
  record.BitsAllocated = 8;
  record.HighBit = 7;
  record.Columns = 4096;
  record.Rows = 4096;
  record.PhotometricInterpretation = "YBR_FULL_422";
  // Given UIDs: the benchmark claims no date text and leaves no state file behind.
  record.SOPInstanceUID = "1.2.999.1.1";
  record.StudyInstanceUID = "1.2.999.1.2";
  record.SeriesInstanceUID = "1.2.999.1.3";
  const std::string path = (Folder() / "bench.dcm").string();
  for (auto _ : state) {
    if (!SaveDicomFile(path, record)) state.SkipWithError("SaveDicomFile failed");
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

void BM_PlainWrite(benchmark::State& state) {
  const auto& stream = Stream();
  const std::string path = (Folder() / "bench.bin").string();
  for (auto _ : state) {
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
      state.SkipWithError("open failed");
      break;
    }
    std::size_t done = 0;
    while (done < stream.size()) {
      ssize_t written = write(descriptor, stream.data() + done, stream.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    if (fsync(descriptor) != 0) done = 0;
    close(descriptor);
    if (done != stream.size()) state.SkipWithError("write failed");
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DicomWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
