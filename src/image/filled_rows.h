// The warning a reader gives when its data ran short or broke and it filled the
// rows the data did not reach itself: "rows 20 to 47 of 48 filled: the
// run-length data ends at byte 1234".
#pragma once

#include <cstdint>
#include <string>

inline std::string FilledRowsText(std::int64_t first, std::int64_t last, std::int64_t height,
                                  const std::string& reason) {
  return "rows " + std::to_string(first) + " to " + std::to_string(last) + " of " + std::to_string(height) +
         " filled: " + reason;
}

// The reason of the readers whose run-length data end early.
inline std::string RunLengthEndsText(std::uint64_t offset) {
  return "the run-length data ends at byte " + std::to_string(offset);
}
