// Deflate strips of any shape: the decoder must stay inside its exactly sized
// buffers, fail only with the compression-error message, and give what zlib's
// inflate alone gives for the same strip (the whole-stream path must never part
// from it).
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_decoder.h"
#include "image/image_messages.h"
#include "image/tiff_deflate_decoder.h"

namespace {

// zlib's inflate alone into a zeroed strip; false when it refuses the stream.
bool InflateAlone(std::span<const uint8_t> input, std::vector<uint8_t>& strip, TExpandResult& done) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) __builtin_trap();
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = uInt(input.size());
  stream.next_out = strip.data();
  stream.avail_out = uInt(strip.size());
  const int result = inflate(&stream, Z_FINISH);
  done = {input.size() - stream.avail_in, strip.size() - stream.avail_out};
  inflateEnd(&stream);
  return result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TTiffDeflateDecoder decoder;
  return fuzzing::ExpandBlock(
      data, size, decoder,
      [](TTiffDeflateDecoder& deflate, std::span<const uint8_t> input, std::span<uint8_t> output) {
        std::vector<uint8_t> reference(output.size(), 0);
        TExpandResult referenceDone;
        const bool zlibTakesIt = output.empty() || InflateAlone(input, reference, referenceDone);
        try {
          // Twice, as a thread's decoder serves strip after strip.
          const TExpandResult first = deflate.Expand(input, output);
          const TExpandResult second = deflate.Expand(input, output);
          // The same stream gives the same counts from a reset state.
          if (first.consumed != second.consumed || first.produced != second.produced) __builtin_trap();
          if (!zlibTakesIt) __builtin_trap();
          if (!output.empty() && (second.consumed != referenceDone.consumed ||
                                  second.produced != referenceDone.produced ||
                                  !std::equal(output.begin(), output.end(), reference.begin())))
            __builtin_trap();
          return second;
        } catch (const EDecodeError& error) {
          if (std::string(error.what()) != ImageMessages::CompressionError(ImageMessages::TiffName)) __builtin_trap();
          if (zlibTakesIt) __builtin_trap();
        }
        return TExpandResult{};
      });
}
