#include "image/lz77_decoder.h"

#include <algorithm>

#include "platform/exception.h"

namespace {

const char* const kLZ77Error = "LZ77 decompression error.";

}  // namespace

TLZ77Decoder::TLZ77Decoder(int32_t flushMode) : flushMode(flushMode) {}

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
  if (result < 0) throw Exception(kLZ77Error);
  started = true;
}

void TLZ77Decoder::FinishExpand() {
  if (!started) return;
  started = false;
  const int result = inflateEnd(&stream);
  if (result < 0) throw Exception(kLZ77Error);
}

void TLZ77Decoder::Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                          int32_t unpackedSize) {
  // zlib's input pointer is not const-qualified but inflate never writes through it.
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = uInt(std::max<int32_t>(packedSize, 0));
  stream.next_out = target;
  stream.avail_out = uInt(std::max<int32_t>(unpackedSize, 0));
  // Before StartExpand the zeroed stream makes inflate answer Z_STREAM_ERROR.
  lastResult = inflate(&stream, flushMode);
  source = stream.next_in;
  target = stream.next_out;
}
