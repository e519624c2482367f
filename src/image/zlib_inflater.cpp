/*
 * Runs zlib's inflate piece by piece while keeping the Adler-32 sum outside it. Start must come
 * first: it readies inflate's state, turns its own check off and resets the sum. Each Inflate call
 * then adds its output to the sum and remembers the last bytes consumed, which are compared once
 * the stream ends.
 */
#include "image/zlib_inflater.h"

#include <algorithm>

#include "image/adler32.h"
#include "image/image_messages.h"
#include "platform/checked_size.h"

TZlibInflater::~TZlibInflater() {
  // A reader that fails between start and end must not leak inflate's state.
  if (started) inflateEnd(&stream);
}

void TZlibInflater::Start() {
  const int result = started ? inflateReset(&stream) : inflateInit2(&stream, 15);
  if (result == Z_MEM_ERROR) throw EOutOfMemory(OutOfMemoryText);
  if (result != Z_OK) throw EImageInternalError(ImageMessages::LZ77Error);
  // Set before the next call can throw, so the destructor still frees the state.
  started = true;
  if (inflateValidate(&stream, 0) != Z_OK) throw EImageInternalError(ImageMessages::LZ77Error);
  adler = Adler32Start;
  lastConsumed = {};
}

int TZlibInflater::End() {
  if (!started) return Z_OK;
  started = false;
  const int result = inflateEnd(&stream);
  stream = z_stream{};
  return result;
}

TZlibInflater::TStep TZlibInflater::Inflate(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                            int flush) {
  // zlib's input pointer is not const-qualified but inflate never writes through it.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = ZlibCount(input.size());
  stream.next_out = output.data();
  stream.avail_out = ZlibCount(output.size());
  TStep step;
  step.result = inflate(&stream, flush);
  step.done = {std::size_t(stream.next_in - input.data()), std::size_t(stream.next_out - output.data())};
  RememberConsumed(input.first(step.done.consumed));
  adler = UpdateAdler32(adler, output.first(step.done.produced));
  // A matching sum can only be judged here, since the stored one is the last thing inflate
  // consumes.
  if (step.result == Z_STREAM_END && !ChecksumMatches()) step.result = Z_DATA_ERROR;
  return step;
}

void TZlibInflater::RememberConsumed(std::span<const std::uint8_t> consumed) {
  const std::size_t kept = std::min(consumed.size(), lastConsumed.size());
  // Older bytes shift left to make room: with a b c d held and x consumed, kept is 1 and the
  // result is b c d x.
  std::copy(lastConsumed.begin() + kept, lastConsumed.end(), lastConsumed.begin());
  std::copy(consumed.end() - kept, consumed.end(), lastConsumed.end() - kept);
}

bool TZlibInflater::ChecksumMatches() const {
  const std::uint32_t stored = std::uint32_t(lastConsumed[0]) << 24 | std::uint32_t(lastConsumed[1]) << 16 |
                               std::uint32_t(lastConsumed[2]) << 8 | lastConsumed[3];
  return stored == adler;
}
