// Mends a JPEG stream that common decoders stop on, without touching its coded
// data: bytes that stand outside any segment before the first scan, a segment
// length that falls short of where the next marker shows the segment ends, and
// a stream that stops inside its scan without an end-of-image marker.
//
// Contract: reads only inside the span; never raises. A sound stream gives no
// mended copy, so its bytes are written as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TJpegMend {
  std::vector<std::uint8_t> mended;  // empty: nothing to mend
  std::vector<std::string> changes;  // what was changed, one text each
};

// closeScan: append an end-of-image marker to a stream that stops inside its scan.
TJpegMend MendJpegStream(std::span<const std::uint8_t> bytes, bool closeScan);
