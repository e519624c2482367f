// Feeds arbitrary bytes to the Targa reader; a loaded picture has every pixel
// byte read and is converted to 24 bits, as the driver would. The reader expands
// a bottom-up run-length picture in another order when a watcher waits for its
// rows, so the same bytes are loaded without one too: both loads must agree on
// refusing, on every pixel and on the warnings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_bitmap.h"
#include "image/targa_reader.h"

namespace {

[[noreturn]] void Disagree(const char* what) {
  std::fprintf(stderr, "loads with and without a watcher differ: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::LimitBitmapMemoryOnce();
  TMemoryStream watchedStream;
  watchedStream.Adopt(std::vector<std::uint8_t>(data, data + size));
  TTargaGraphic watched;
  const bool loaded = fuzzing::LoadWatched(watched, watchedStream);

  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(data, data + size));
  TTargaGraphic unwatched;
  if (fuzzing::RefusalOrDone([&] { unwatched.LoadFromStream(stream); }) != loaded) Disagree("refusal");
  if (!loaded) return 0;
  if (watched.Width() != unwatched.Width() || watched.Height() != unwatched.Height() ||
      watched.PixelFormat() != unwatched.PixelFormat())
    Disagree("size or format");
  for (int y = 0; y < watched.Height(); ++y)
    if (std::memcmp(watched.ScanLine(y), unwatched.ScanLine(y), watched.RowBytes()) != 0) Disagree("pixels");
  if (watched.Warnings() != unwatched.Warnings()) Disagree("warnings");
  fuzzing::TouchAndConvert(watched);
  return 0;
}
