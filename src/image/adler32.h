// The Adler-32 checksum of zlib streams, computed here rather than by inflate:
// inflate's own sum runs a byte at a time and took about a sixth of a big PNG's
// inflate time; libdeflate's vector sum does the work.
#pragma once

#include <cstdint>
#include <span>

inline constexpr std::uint32_t Adler32Start = 1;

// The checksum of the bytes that follow those `adler` already covers.
std::uint32_t UpdateAdler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);
