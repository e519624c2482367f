// TIFF LZW strips of any shape: the decoder must stay inside its exactly sized
// buffers and fail only with its invalid-code message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_decoder.h"
#include "image/tiff_lzw_decoder.h"
#include "image/image_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TTIFFLZWDecoder decoder;
  return fuzzing::ExpandBlock(
      data, size, decoder,
      [](TTIFFLZWDecoder& lzw, std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
        try {
          return lzw.Expand(input, output);
        } catch (const EDecodeError& error) {
          if (std::string(error.what()) != ImageMessages::TiffLzwInvalidCode) __builtin_trap();
        }
        return TExpandResult{};
      });
}
