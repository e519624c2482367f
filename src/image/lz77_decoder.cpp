/*
 * Passes zlib data through one inflate stream: StartExpand opens it, each Expand advances it under
 * the constructor's flush mode, and FinishExpand closes it.
 */
#include "image/lz77_decoder.h"

#include "image/image_messages.h"

TLZ77Decoder::TLZ77Decoder(std::int32_t flushMode) : flushMode(flushMode) {}

void TLZ77Decoder::StartExpand() { inflater.Start(); }

void TLZ77Decoder::FinishExpand() {
  // inflateEnd fails only on a stream state this class broke.
  if (inflater.End() < 0) throw EImageInternalError(ImageMessages::LZ77StateBroken);
}

TExpandResult TLZ77Decoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  const TZlibInflater::TStep step = inflater.Inflate(input, output, flushMode);
  // Overwritten by each call, so judge it before the next Expand.
  lastResult = step.result;
  return step.done;
}
