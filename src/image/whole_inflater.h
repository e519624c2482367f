// libdeflate's inflate for a zlib stream that lies whole in memory and whose
// output size is known: about twice as fast as zlib's piecewise inflate. It gives
// nothing back for a stream that is damaged, cut short or larger than the output,
// so the caller takes such a stream through TZlibInflater to keep what precedes
// the break.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image/decoder.h"

struct libdeflate_decompressor;

class TWholeInflater {
 public:
  TWholeInflater() = default;
  ~TWholeInflater();
  TWholeInflater(const TWholeInflater&) = delete;
  TWholeInflater& operator=(const TWholeInflater&) = delete;

  // Inflates the zlib stream at the front of the input into the output. Gives the
  // bytes of the stream (its checksum included) and the bytes it produced when
  // the stream ends within both spans with a matching checksum; nothing
  // otherwise, the output's bytes then being undefined. Memory for the
  // decompressor raises EOutOfMemory.
  std::optional<TExpandResult> Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

 private:
  libdeflate_decompressor* decompressor = nullptr;
};
