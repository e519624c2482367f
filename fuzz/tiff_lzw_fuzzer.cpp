// TIFF LZW strips of any shape: the decoder must stay inside its exactly sized
// buffers and fail only with its invalid-code message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_decoder.h"
#include "image/tiff_lzw_decoder.h"
#include "image/image_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTIFFLZWDecoder decoder;
  return fuzzing::ExpandInPlaceDecoder(
      data, size, decoder,
      [](TTIFFLZWDecoder& lzw, const uint8_t*& source, uint8_t*& target, int32_t packedSize, int32_t unpackedSize) {
        try {
          lzw.Expand(source, target, packedSize, unpackedSize);
        } catch (const EDecodeError& error) {
          if (std::string(error.what()) != ImageMessages::TiffLzwInvalidCode) __builtin_trap();
        }
      });
}
