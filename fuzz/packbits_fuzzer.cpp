// PackBits data of any shape: the decoder must stay inside its exactly sized buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz_decoder.h"
#include "image/packbits_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TPackbitsRLEDecoder decoder;
  return fuzzing::ExpandBlock(data, size, decoder);
}
