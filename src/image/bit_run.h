// Sets a run of bits in packed rows (first pixel in the most significant bit), as
// the fax decoders write their black runs: the partial bytes at each end by mask,
// the whole bytes between them at once.
#pragma once

#include <cstdint>
#include <cstring>

// Sets bits from .. to - 1 of bytes; nothing when to <= from.
inline void SetBitRun(std::uint8_t* bytes, std::int64_t from, std::int64_t to) {
  if (to <= from) return;
  const std::int64_t firstByte = from >> 3;
  const std::int64_t lastByte = (to - 1) >> 3;
  const std::uint8_t firstMask = std::uint8_t(0xFF >> (from & 7));
  const std::uint8_t lastMask = std::uint8_t(0xFF << (7 - ((to - 1) & 7)));
  if (firstByte == lastByte) {
    bytes[firstByte] |= std::uint8_t(firstMask & lastMask);
    return;
  }
  bytes[firstByte] |= firstMask;
  std::memset(bytes + firstByte + 1, 0xFF, std::size_t(lastByte - firstByte - 1));
  bytes[lastByte] |= lastMask;
}
