// Any bytes as a JPEG source to mend: the mender must stay inside the input,
// keep the stream's start, and leave nothing a second pass would change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "graphics/jpeg_mend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  for (bool closeScan : {true, false}) {
    const TJpegMend mend = MendJpegStream(bytes, closeScan);
    if (mend.mended.empty() != mend.changes.empty()) std::abort();
    if (mend.mended.empty()) continue;
    if (mend.mended.size() < 4 || mend.mended[0] != 0xFF || mend.mended[1] != 0xD8) std::abort();
    if (!MendJpegStream(mend.mended, closeScan).mended.empty()) std::abort();
  }
  return 0;
}
