// PCX run-length data of any shape: the decoder must stay inside its exactly sized buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz_decoder.h"
#include "image/pcx_rle_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TPCXRLEDecoder decoder;
  return fuzzing::ExpandBlock(data, size, decoder);
}
