#include "image/tiff_deflate_decoder.h"

#include "image/image_messages.h"
#include "platform/checked_size.h"

TExpandResult TTiffDeflateDecoder::Expand(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  inflater.Start();
  if (output.empty()) return {};
  const TZlibInflater::TStep step = inflater.Inflate(input, output, Z_FINISH);
  switch (step.result) {
    case Z_STREAM_END:
    case Z_OK:
    case Z_BUF_ERROR:  // the output is full or the input ended early
      return step.done;
    case Z_MEM_ERROR:
      throw EOutOfMemory(OutOfMemoryText);
    default:  // Z_DATA_ERROR (a damaged stream or a wrong checksum), Z_NEED_DICT
      throw EDecodeError(ImageMessages::CompressionError(ImageMessages::TiffName));
  }
}
