// A JPEG stream decoded small: libjpeg scales while it decodes (by 1/8, 2/8 ...
// 8/8), so a thumbnail of a large picture costs a fraction of its full decoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Pixels as blue, green, red bytes, rows top first, no padding.
struct TBgrPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgr;
};

// Decodes at the smallest scale whose longer side still has `atLeast` pixels
// (or at full size). Grey streams come out as equal triples. Gives false with
// libjpeg's words when the stream cannot be decoded; a stream that ends early
// gives what it holds, the rest grey, as libjpeg fills it.
bool DecodeJpegScaled(std::span<const std::uint8_t> bytes, int atLeast, TBgrPicture& picture, std::string& reason);
