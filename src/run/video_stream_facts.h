// What a wrapped video stream says of itself in its own headers.
#pragma once

#include <cstdint>

struct TVideoFacts {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int64_t frameCount = 0;
  double framesPerSecond = 0.0;
};
