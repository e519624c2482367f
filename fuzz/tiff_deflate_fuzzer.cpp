// Deflate strips of any shape: the decoder must stay inside its exactly sized
// buffers and fail only with the compression-error message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_decoder.h"
#include "image/image_messages.h"
#include "image/tiff_deflate_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTiffDeflateDecoder decoder;
  return fuzzing::ExpandBlock(
      data, size, decoder,
      [](TTiffDeflateDecoder& deflate, std::span<const uint8_t> input, std::span<uint8_t> output) {
        try {
          // Twice, as a thread's decoder serves strip after strip.
          const TExpandResult first = deflate.Expand(input, output);
          const TExpandResult second = deflate.Expand(input, output);
          // The same stream gives the same counts from a reset state.
          if (first.consumed != second.consumed || first.produced != second.produced) __builtin_trap();
          return second;
        } catch (const EDecodeError& error) {
          if (std::string(error.what()) != ImageMessages::CompressionError(ImageMessages::TiffName)) __builtin_trap();
        }
        return TExpandResult{};
      });
}
