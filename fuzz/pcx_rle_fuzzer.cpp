// PCX run-length data of any shape: the decoder must stay inside its exactly sized buffers.
#include <cstddef>
#include <cstdint>

#include "fuzz_decoder.h"
#include "image/pcx_rle_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPCXRLEDecoder decoder;
  return fuzzing::ExpandInPlaceDecoder(data, size, decoder);
}
