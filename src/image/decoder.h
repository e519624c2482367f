// The common shape of the decompressors the picture readers use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Every byte with its bits in reverse order, for data that stores the first bit
// in the least significant place (TIFF fill order 2).
inline constexpr std::array<std::uint8_t, 256> ReversedBytes = [] {
  std::array<std::uint8_t, 256> reversed{};
  for (int value = 0; value < 256; ++value) {
    std::uint8_t bits = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (value & (1 << bit)) bits |= std::uint8_t(0x80 >> bit);
    reversed[std::size_t(value)] = bits;
  }
  return reversed;
}();

// A size passed to Expand as a count a decoder may use: negative sizes count as 0.
inline std::size_t ClampedSize(std::int32_t size) { return size < 0 ? 0 : static_cast<std::size_t>(size); }

// The input and output ranges of one Expand call, with the sizes clamped.
struct TExpandBounds {
  const std::uint8_t* input;
  const std::uint8_t* inputEnd;
  std::uint8_t* output;
  std::uint8_t* outputEnd;
};

inline TExpandBounds ExpandBounds(const std::uint8_t* source, std::uint8_t* target, std::int32_t packedSize,
                                  std::int32_t unpackedSize) {
  return {source, source + ClampedSize(packedSize), target, target + ClampedSize(unpackedSize)};
}

// A reader creates the decoder its file calls for, calls StartExpand once, Expand
// for each block of compressed bytes and FinishExpand after the last block.
//
// Every decoder reads only inside [source, source + packedSize) and writes only
// inside [target, target + unpackedSize) (for the Targa decoder unpackedSize counts
// pixels), whatever the compressed bytes say; negative sizes count as 0.
class TDecoder {
 public:
  virtual ~TDecoder() = default;

  // Expands at most packedSize bytes at source into at most unpackedSize units at
  // target. Which of the two pointers move forward depends on the decoder.
  virtual void Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                      std::int32_t unpackedSize) = 0;
  virtual void FinishExpand() {}
  virtual void StartExpand() {}
  // No reader saves pictures, so no decoder compresses; bytesStored is set to 0.
  virtual void Compress(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t count,
                        std::int32_t& bytesStored) {
    (void)source;
    (void)target;
    (void)count;
    bytesStored = 0;
  }
  virtual void StartCompress() {}
  virtual void FinishCompress() {}
};
