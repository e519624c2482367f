/*
 * Expands Targa run-length packets into pixels along two paths. Expand takes one row per call and
 * remembers nothing between calls, while ExpandPiece and SkipPiece share Walk, which carries an
 * unfinished packet over in pendingPixels, pendingRun and runValue. That second path starts with
 * StartExpand or Resume, and each call's input must begin where the previous call's consumed bytes
 * ended.
 */
#include "image/targa_rle_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Zero marks a depth with no known pixel size; callers test for it before dividing by the result.
std::int32_t BytesPerPixel(std::int32_t pixelDepth) {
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

TTargaRLEDecoder::TTargaRLEDecoder(std::int32_t pixelDepth) : pixelDepth(pixelDepth) {}

TExpandResult TTargaRLEDecoder::Expand(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::int32_t pixelBytes = BytesPerPixel(pixelDepth);
  if (pixelBytes == 0) return {};
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = unpacked.data();
  // The division drops a part pixel: 10 bytes at 24 bits give 3 pixels, and the tenth byte stays
  // untouched.
  std::int64_t pixelsLeft = std::int64_t(unpacked.size() / std::size_t(pixelBytes));

  while (pixelsLeft > 0 && input < inputEnd) {
    const std::uint8_t header = *input++;
    // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x00 a single raw
    // pixel.
    const std::int32_t packetPixels = (header & 127) + 1;
    // A packet that runs past the row is consumed whole so the next row stays in
    // step with the stream; only the pixels that fit are written.
    const std::int32_t written = std::int32_t(std::min<std::int64_t>(packetPixels, pixelsLeft));
    if (header & 128) {
      // A run whose pixel value is cut off by the end of the data writes nothing.
      if (inputEnd - input < pixelBytes) {
        input = inputEnd;
        break;
      }
      for (std::int32_t index = 0; index < written; ++index) {
        std::memcpy(output, input, pixelBytes);
        output += pixelBytes;
      }
      input += pixelBytes;
    } else {
      // Measured from packetPixels, not written: with 2 pixels left, a raw packet of 5 at 24 bits
      // writes 6 bytes but consumes 15.
      const std::int64_t packetBytes = std::int64_t(packetPixels) * pixelBytes;
      const std::int64_t available = inputEnd - input;
      // Truncated raw packet: copy the whole pixels that arrived, then stop.
      const std::int64_t copiedPixels =
          std::min<std::int64_t>(written, std::min(packetBytes, available) / pixelBytes);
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
  return {std::size_t(input - packed.data()), std::size_t(output - unpacked.data())};
}

// Clearing the count is enough, since Walk sets pendingRun, and runValue for a run, when it opens
// the next packet.
void TTargaRLEDecoder::StartExpand() { pendingPixels = 0; }

TExpandResult TTargaRLEDecoder::ExpandPiece(std::span<const std::uint8_t> packed, std::span<std::uint8_t> unpacked) {
  const std::size_t pixelBytes = std::size_t(BytesPerPixel(pixelDepth));
  if (pixelBytes == 0) return {};
  return Walk(packed, unpacked.data(), unpacked.size() / pixelBytes);
}

TExpandResult TTargaRLEDecoder::SkipPiece(std::span<const std::uint8_t> packed, std::size_t pixels) {
  return Walk(packed, nullptr, pixels);
}

TExpandResult TTargaRLEDecoder::Walk(std::span<const std::uint8_t> packed, std::uint8_t* const start,
                                     std::size_t pixels) {
  const std::size_t pixelBytes = std::size_t(BytesPerPixel(pixelDepth));
  if (pixelBytes == 0) return {};
  const std::uint8_t* input = packed.data();
  const std::uint8_t* const inputEnd = input + packed.size();
  std::uint8_t* output = start;
  std::size_t written = 0;
  std::size_t pixelsLeft = pixels;

  while (pixelsLeft > 0) {
    if (pendingPixels == 0) {
      if (input == inputEnd) break;
      // Only peeked at: when a run's value has not arrived, the header stays unconsumed and is
      // read again next call.
      const std::uint8_t header = *input;
      const bool run = (header & 128) != 0;
      // A run is taken with its pixel value or not at all.
      if (run && std::size_t(inputEnd - input) < 1 + pixelBytes) break;
      ++input;
      pendingPixels = (header & 127) + 1;
      pendingRun = run;
      if (run) {
        // Copied because the run may go on in a later call, whose input no longer holds these
        // bytes.
        std::memcpy(runValue.data(), input, pixelBytes);
        input += pixelBytes;
      }
    }
    std::size_t count = std::min(std::size_t(pendingPixels), pixelsLeft);
    if (pendingRun) {
      for (std::size_t index = 0; output != nullptr && index < count; ++index) {
        std::memcpy(output, runValue.data(), pixelBytes);
        output += pixelBytes;
      }
    } else {
      // Only whole pixels of a raw packet are taken.
      count = std::min(count, std::size_t(inputEnd - input) / pixelBytes);
      // The packet stays open with its header already consumed. Given a raw packet of 5 pixels at
      // 24 bits and 7 bytes behind its header, 2 pixels are taken, 3 stay pending and 1 byte is
      // left for the next call.
      if (count == 0) break;
      if (output != nullptr) {
        std::memcpy(output, input, count * pixelBytes);
        output += count * pixelBytes;
      }
      input += count * pixelBytes;
    }
    // Counted without an output too, so SkipPiece reports what ExpandPiece would.
    written += count * pixelBytes;
    pendingPixels -= std::int32_t(count);
    pixelsLeft -= count;
  }
  return {std::size_t(input - packed.data()), written};
}
