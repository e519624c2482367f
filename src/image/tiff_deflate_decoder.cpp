#include "image/tiff_deflate_decoder.h"

#include <algorithm>

#include "image/image_messages.h"
#include "platform/checked_size.h"

namespace {

// libdeflate writes scratch bytes past its output's end, and a stream it refused
// left bytes zlib may not reach: what the stream did not produce is cleared.
TExpandResult ClearedBeyond(const TExpandResult& done, std::span<std::uint8_t> output) {
  std::fill(output.begin() + std::ptrdiff_t(done.produced), output.end(), std::uint8_t(0));
  return done;
}

}  // namespace

TExpandResult TTiffDeflateDecoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  if (output.empty()) return {};
  if (const std::optional<TExpandResult> whole = wholeInflater.Inflate(input, output))
    return ClearedBeyond(*whole, output);
  // Damaged, cut short or longer than the strip: zlib gives what precedes the end.
  inflater.Start();
  const TZlibInflater::TStep step = inflater.Inflate(input, output, Z_FINISH);
  switch (step.result) {
    case Z_STREAM_END:
    case Z_OK:
    case Z_BUF_ERROR:  // the output is full or the input ended early
      return ClearedBeyond(step.done, output);
    case Z_MEM_ERROR:
      throw EOutOfMemory(OutOfMemoryText);
    default:  // Z_DATA_ERROR (a damaged stream or a wrong checksum), Z_NEED_DICT
      throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
