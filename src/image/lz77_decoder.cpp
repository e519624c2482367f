#include "image/lz77_decoder.h"

#include <algorithm>

#include "image/adler32.h"
#include "image/image_messages.h"
#include "platform/checked_size.h"

TLZ77Decoder::TLZ77Decoder(std::int32_t flushMode) : flushMode(flushMode) {}

TLZ77Decoder::~TLZ77Decoder() {
  // A reader that fails between start and finish must not leak inflate's state.
  if (started) inflateEnd(&stream);
}

void TLZ77Decoder::StartExpand() {
  if (started) {
    inflateEnd(&stream);
    started = false;
  }
  stream = z_stream{};
  const int result = inflateInit2(&stream, 15);
  if (result == Z_MEM_ERROR) throw EOutOfMemory(OutOfMemoryText);
  if (result < 0) throw EImageInternalError(ImageMessages::LZ77Error);
  // The checksum is summed by UpdateAdler32, several times faster than inflate's.
  if (inflateValidate(&stream, 0) != Z_OK) throw EImageInternalError(ImageMessages::LZ77Error);
  adler = Adler32Start;
  lastConsumed = {};
  started = true;
}

void TLZ77Decoder::FinishExpand() {
  if (!started) return;
  started = false;
  // inflateEnd fails only on a stream state this class broke.
  const int result = inflateEnd(&stream);
  if (result < 0) throw EImageInternalError(ImageMessages::LZ77StateBroken);
}

TExpandResult TLZ77Decoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // zlib's input pointer is not const-qualified but inflate never writes through it.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = ZlibCount(input.size());
  stream.next_out = output.data();
  stream.avail_out = ZlibCount(output.size());
  // Before StartExpand the zeroed stream makes inflate answer Z_STREAM_ERROR.
  lastResult = inflate(&stream, flushMode);
  const TExpandResult done{std::size_t(stream.next_in - input.data()), std::size_t(stream.next_out - output.data())};
  RememberConsumed(input.first(done.consumed));
  adler = UpdateAdler32(adler, output.first(done.produced));
  if (lastResult == Z_STREAM_END && !ChecksumMatches()) lastResult = Z_DATA_ERROR;
  return done;
}

void TLZ77Decoder::RememberConsumed(std::span<const std::uint8_t> consumed) {
  const std::size_t kept = std::min(consumed.size(), lastConsumed.size());
  std::copy(lastConsumed.begin() + kept, lastConsumed.end(), lastConsumed.begin());
  std::copy(consumed.end() - kept, consumed.end(), lastConsumed.end() - kept);
}

bool TLZ77Decoder::ChecksumMatches() const {
  const std::uint32_t stored = std::uint32_t(lastConsumed[0]) << 24 | std::uint32_t(lastConsumed[1]) << 16 |
                               std::uint32_t(lastConsumed[2]) << 8 | lastConsumed[3];
  return stored == adler;
}
