// A JPEG-LS stream decoded whole, for pictures shown small (the migration
// report's thumbnails).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TJpegLsPicture {
  int width = 0;
  int height = 0;
  int components = 0;
  int bitsPerSample = 0;
  bool planar = false;                // components one after the other, not by pixel
  std::vector<std::uint8_t> samples;  // of more than 8 bits: two bytes each, little-endian
};

// Gives false with the decoder's reason, for a stream it refuses, a picture of
// more than `largestPixels`, or a build made without the JPEG-LS library.
bool DecodeJpegLs(std::span<const std::uint8_t> bytes, std::uint64_t largestPixels, TJpegLsPicture& picture,
                  std::string& reason);
