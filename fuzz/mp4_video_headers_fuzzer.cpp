// Any bytes as an MP4 file, and as an AVC sequence parameter set: the box and
// bit readers must stay inside the input and give only a positive size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "run/avc_parameter_set.h"
#include "run/mp4_video_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto facts = ReadMp4VideoFacts(bytes)) {
    if (facts->width <= 0 || facts->height <= 0 || facts->frameCount <= 0 || !(facts->framesPerSecond > 0)) std::abort();
  }
  if (const auto picture = ReadAvcPictureSize(bytes)) {
    if (picture->width <= 0 || picture->height <= 0) std::abort();
  }
  return 0;
}
