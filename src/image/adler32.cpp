#include "image/adler32.h"

#include <libdeflate.h>

std::uint32_t UpdateAdler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  // libdeflate picks its widest vector sum at run time (AVX2 where the processor
  // has it): about 1.7 times our own SSE2 sum on 12 KB rows.
  return bytes.empty() ? adler : libdeflate_adler32(adler, bytes.data(), bytes.size());
}
