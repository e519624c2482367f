// The common shape of the decompressors the picture readers use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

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

// A span's size as zlib counts it (32 bits): a larger span is taken in part and
// the caller goes on with the rest.
inline std::uint32_t ZlibCount(std::size_t size) {
  return size < std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(size)
                                                         : std::numeric_limits<std::uint32_t>::max();
}

// What one Expand call did: the bytes it consumed at the front of its input and
// the bytes it produced at the front of its output.
struct TExpandResult {
  std::size_t consumed = 0;
  std::size_t produced = 0;
};

// A reader creates the decoder its file calls for, calls StartExpand once, Expand
// for each block of compressed bytes and FinishExpand after the last block.
//
// Expand reads only inside `input` and writes only inside `output`, whatever the
// compressed bytes say, and leaves both spans' bytes where they are: it reports
// how far it got in a TExpandResult instead. A caller that feeds a stream piece
// by piece drops `consumed` bytes from the front of its input and `produced` from
// the front of its output before the next call. Each decoder's header says what
// its counts cover where a single call takes a whole strip, row or stream.
class TDecoder {
 public:
  virtual ~TDecoder() = default;

  virtual TExpandResult Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) = 0;
  // The bytes at the front of the last Expand's output that its data reached. A
  // decoder that counts the whole output as produced (the fax decoders, which
  // clear it first) tells here where its data ended or broke.
  virtual std::size_t ReachedBytes(const TExpandResult& result) const { return result.produced; }
  virtual void FinishExpand() {}
  virtual void StartExpand() {}
};
