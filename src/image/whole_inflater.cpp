/*
 * Inflates a whole zlib stream in one call through a libdeflate decompressor, which the first call
 * allocates, later calls reuse and the destructor frees.
 */
#include "image/whole_inflater.h"

#include <libdeflate.h>

#include "platform/checked_size.h"

TWholeInflater::~TWholeInflater() {
  if (decompressor != nullptr) libdeflate_free_decompressor(decompressor);
}

std::optional<TExpandResult> TWholeInflater::Inflate(std::span<const std::uint8_t> input,
                                                     std::span<std::uint8_t> output) {
  if (decompressor == nullptr) decompressor = libdeflate_alloc_decompressor();
  if (decompressor == nullptr) throw EOutOfMemory(OutOfMemoryText);
  std::size_t consumed = 0;
  std::size_t produced = 0;
  // The counts let the stream end before either span does, so bytes after it are no failure.
  const libdeflate_result result = libdeflate_zlib_decompress_ex(
      decompressor, input.data(), input.size(), output.data(), output.size(), &consumed, &produced);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  return TExpandResult{consumed, produced};
}
