// JPEG strips and tiles of any shape. Byte 0: the colour handling (0 as
// stored, 1 YCbCr to RGB, 2 as the markers say) and the components (bits 2-3,
// plus 1); bytes 1-2: the frame's largest width and height (1 to 256); bytes
// 3-4: the length of the tables stream that follows; the rest the image stream.
// The decoder must write only inside its exactly sized output and fail only
// with the compression-error message or the out-of-memory one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image_messages.h"
#include "image/tiff_jpeg_decoder.h"
#include "platform/checked_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const TJpegSegmentColour colour = data[0] % 3 == 0   ? TJpegSegmentColour::AsStored
                                    : data[0] % 3 == 1 ? TJpegSegmentColour::YCbCrToRgb
                                                       : TJpegSegmentColour::AsMarked;
  const int components = ((data[0] >> 2) & 3) + 1;
  const uint32_t width = uint32_t(data[1]) + 1;
  const uint32_t height = uint32_t(data[2]) + 1;
  const size_t tablesLength = std::min<size_t>(size_t(data[3] | data[4] << 8), size - 5);
  const std::vector<uint8_t> tables(data + 5, data + 5 + tablesLength);
  const std::vector<uint8_t> packed(data + 5 + tablesLength, data + size);
  const size_t stride = size_t(width) * size_t(components);
  std::vector<uint8_t> output(stride * height, 0);
  TTiffJpegDecoder decoder(tables, colour, components);
  decoder.SetFrame(width, height, width, stride);
  try {
    const TExpandResult done = decoder.Expand(packed, output);
    if (done.consumed > packed.size() || done.produced > output.size()) __builtin_trap();
  } catch (const EDecodeError& error) {
    if (std::string(error.what()) != ImageMessages::CompressionError(ImageMessages::TiffName)) __builtin_trap();
  } catch (const EOutOfMemory&) {
  }
  uint32_t sum = 0;
  for (uint8_t byte : output) sum += byte;
  volatile uint32_t sink = sum;
  (void)sink;
  return 0;
}
