#include "image/tiff_deflate_decoder.h"

#include <limits>

#include "image/image_messages.h"
#include "platform/checked_size.h"

TTiffDeflateDecoder::~TTiffDeflateDecoder() {
  if (started) inflateEnd(&stream);
}

TExpandResult TTiffDeflateDecoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  // One inflate state serves every strip of the decoder's thread.
  const int reset = started ? inflateReset(&stream) : inflateInit(&stream);
  if (reset == Z_MEM_ERROR) throw EOutOfMemory(OutOfMemoryText);
  if (reset != Z_OK) throw EImageInternalError(ImageMessages::LZ77Error);
  started = true;
  // zlib's input pointer is not const-qualified but inflate never writes through it.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = ZlibCount(input.size());
  stream.next_out = output.data();
  stream.avail_out = ZlibCount(output.size());
  if (stream.avail_out == 0) return {};
  const int result = inflate(&stream, Z_FINISH);
  switch (result) {
    case Z_STREAM_END:
    case Z_OK:
    case Z_BUF_ERROR:  // the output is full or the input ended early
      return {std::size_t(stream.next_in - input.data()), std::size_t(stream.next_out - output.data())};
    case Z_MEM_ERROR:
      throw EOutOfMemory(OutOfMemoryText);
    default:  // Z_DATA_ERROR, Z_NEED_DICT
      throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
