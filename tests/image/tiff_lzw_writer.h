// A plain TIFF LZW writer for tests and benchmarks: codes packed most
// significant bit first, round trips through the decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tiff_lzw_testing {

inline constexpr int kClear = 256;
inline constexpr int kEnd = 257;

// Packs codes most significant bit first, each with its own width.
inline std::vector<std::uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<std::uint8_t> packed;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const auto& [code, width] : codes) {
    buffer = (buffer << width) | std::uint32_t(code);
    bits += width;
    while (bits >= 8) {
      packed.push_back(std::uint8_t(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0) packed.push_back(std::uint8_t(buffer << (8 - bits)));
  return packed;
}

// A plain TIFF LZW encoder for round trips: it writes each code with the width the
// decoder will read it at (one code early), and a clear code before the table fills.
inline std::vector<std::uint8_t> EncodeLzw(const std::vector<std::uint8_t>& data, bool startWithClear) {
  std::vector<std::pair<int, int>> codes;
  std::map<std::pair<int, std::uint8_t>, int> table;
  int nextEntry = 258;
  int codesSinceReset = 0;
  auto emit = [&](int code) {
    const int decoderNext = 258 + std::max(0, codesSinceReset - 1);
    const int width = decoderNext < 511 ? 9 : decoderNext < 1023 ? 10 : decoderNext < 2047 ? 11 : 12;
    codes.emplace_back(code, width);
    ++codesSinceReset;
  };
  auto clear = [&] {
    emit(kClear);
    codesSinceReset = 0;
    table.clear();
    nextEntry = 258;
  };
  if (startWithClear) clear();
  int current = -1;
  for (std::uint8_t byte : data) {
    if (current < 0) {
      current = byte;
      continue;
    }
    const auto found = table.find({current, byte});
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    emit(current);
    table[{current, byte}] = nextEntry++;
    current = byte;
    if (nextEntry == 4094) clear();
  }
  if (current >= 0) emit(current);
  emit(kEnd);
  return PackCodes(codes);
}

}  // namespace tiff_lzw_testing
