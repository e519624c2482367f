#include "image/tiff_deflate_decoder.h"

#include <limits>

#include "image/image_messages.h"
#include "platform/checked_size.h"

TTiffDeflateDecoder::~TTiffDeflateDecoder() {
  if (started) inflateEnd(&stream);
}

void TTiffDeflateDecoder::Expand(const std::uint8_t*& source, std::uint8_t*& target, std::int32_t packedSize,
                                 std::int32_t unpackedSize) {
  // One inflate state serves every strip of the decoder's thread.
  const int reset = started ? inflateReset(&stream) : inflateInit(&stream);
  if (reset == Z_MEM_ERROR) throw EOutOfMemory(OutOfMemoryText);
  if (reset != Z_OK) throw EImageInternalError(ImageMessages::LZ77Error);
  started = true;
  // zlib's input pointer is not const-qualified but inflate never writes through it.
  stream.next_in = const_cast<Bytef*>(source);
  stream.avail_in = uInt(ClampedSize(packedSize));
  stream.next_out = target;
  stream.avail_out = uInt(ClampedSize(unpackedSize));
  if (stream.avail_out == 0) return;
  const int result = inflate(&stream, Z_FINISH);
  switch (result) {
    case Z_STREAM_END:
    case Z_OK:
    case Z_BUF_ERROR:  // the output is full or the input ended early
      return;
    case Z_MEM_ERROR:
      throw EOutOfMemory(OutOfMemoryText);
    default:  // Z_DATA_ERROR, Z_NEED_DICT
      throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
