#include "image/targa_rle_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

int32_t BytesPerPixel(int32_t pixelDepth) {
  switch (pixelDepth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

}  // namespace

TTargaRLEDecoder::TTargaRLEDecoder(int32_t pixelDepth) : pixelDepth(pixelDepth) {}

void TTargaRLEDecoder::Expand(const uint8_t*& source, uint8_t*& target, int32_t packedSize,
                              int32_t unpackedSize) {
  const int32_t pixelBytes = BytesPerPixel(pixelDepth);
  if (pixelBytes == 0) return;
  const uint8_t* input = source;
  const uint8_t* const inputEnd = source + std::max<int32_t>(packedSize, 0);
  uint8_t* output = target;
  int32_t pixelsLeft = std::max<int32_t>(unpackedSize, 0);

  while (pixelsLeft > 0 && input < inputEnd) {
    const uint8_t header = *input++;
    const int32_t packetPixels = (header & 127) + 1;
    // A packet that runs past the row is consumed whole so the next row stays in
    // step with the stream; only the pixels that fit are written.
    const int32_t written = std::min(packetPixels, pixelsLeft);
    if (header & 128) {
      // A run whose pixel value is cut off by the end of the data writes nothing.
      if (inputEnd - input < pixelBytes) {
        input = inputEnd;
        break;
      }
      for (int32_t index = 0; index < written; ++index) {
        std::memcpy(output, input, pixelBytes);
        output += pixelBytes;
      }
      input += pixelBytes;
    } else {
      const int64_t packetBytes = int64_t(packetPixels) * pixelBytes;
      const int64_t available = inputEnd - input;
      // Truncated raw packet: copy the whole pixels that arrived, then stop.
      const int64_t copiedPixels =
          std::min<int64_t>(written, std::min(packetBytes, available) / pixelBytes);
      std::memcpy(output, input, size_t(copiedPixels * pixelBytes));
      output += copiedPixels * pixelBytes;
      if (available < packetBytes) {
        input = inputEnd;
        break;
      }
      input += packetBytes;
    }
    pixelsLeft -= written;
  }
  source = input;
}
