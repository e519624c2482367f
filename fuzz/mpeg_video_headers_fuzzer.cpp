// Any bytes as an MPEG program or elementary stream: the header reader must stay
// inside the input and state only a size, frame count and rate it can declare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "run/mpeg_video_headers.h"
#include "run/video_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto facts = ReadMpegVideoFacts(bytes)) {
    if (facts->width <= 0 || facts->height <= 0 || facts->frameCount <= 0 || !(facts->framesPerSecond > 0)) std::abort();
    // Every picture start code takes four bytes of the input.
    if (facts->frameCount > static_cast<std::int64_t>(size / 4)) std::abort();
  }
  if (const auto facts = ReadVideoFacts(bytes, TVideoContainer::Mpeg)) {
    TDcmConvertData record{};
    DeclareVideoFacts(record, *facts);
    if (record.FrameTime.empty() || record.NumberOfFrames.empty() || record.CineRate.empty()) std::abort();
  }
  return 0;
}
