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
  return fuzzing::ExpandInPlaceDecoder(
      data, size, decoder,
      [](TTiffDeflateDecoder& deflate, const uint8_t*& source, uint8_t*& target, int32_t packedSize,
         int32_t unpackedSize) {
        try {
          // Twice, as a thread's decoder serves strip after strip.
          deflate.Expand(source, target, packedSize, unpackedSize);
          deflate.Expand(source, target, packedSize, unpackedSize);
        } catch (const EDecodeError& error) {
          if (std::string(error.what()) != ImageMessages::CompressionError(ImageMessages::TiffName)) __builtin_trap();
        }
      });
}
