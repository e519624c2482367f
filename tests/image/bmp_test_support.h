// Builders of Windows bitmap files for the reader tests, and Pillow as the
// independent reader they are compared with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "image/pillow_reference.h"
#include "graphics/palette.h"

namespace bmp_testing {

// The fixed 32-bit type lets a value go straight into the compression field and PutU32 without a
// cast.
enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// BuildBmp writes these fields without checking them against each other, so a contradictory header
// is as easy to describe as a consistent one. With a 12-byte header, compression, colorsUsed, the
// masks and masksAfterHeader are ignored.
struct TBmpPicture {
  int width = 1;
  int height = 1;  // negative: rows stored top row first
  int bitCount = 24;
  std::uint32_t compression = Rgb;
  std::uint32_t headerSize = 40;
  TPalette palette;  // entries written, 3 bytes each for the core header, else 4
  std::uint32_t colorsUsed = 0;
  std::array<std::uint32_t, 4> masks{};  // in the header (52+) or after a 40-byte one
  // Count of entries of masks written between the header and the palette; at most 4, the size of
  // that array.
  int masksAfterHeader = 0;
  std::vector<std::uint8_t> data;  // pixel data exactly as stored
  // When unset, the data follows the palette directly. A larger value adds zero bytes before the
  // data, a smaller one changes only the header field.
  std::optional<std::uint32_t> dataOffset;
};

// Low byte first, and bits above 16 are dropped, so a negative number cast to unsigned keeps its
// two's complement form: -2 becomes FE FF.
inline void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The info header and palette are built first, because the file header in front of them needs
// their size for the file size and data offset.
inline std::vector<std::uint8_t> BuildBmp(const TBmpPicture& picture) {
  std::vector<std::uint8_t> info;
  PutU32(info, picture.headerSize);
  if (picture.headerSize == 12) {
    PutU16(info, static_cast<std::uint32_t>(picture.width));
    PutU16(info, static_cast<std::uint32_t>(picture.height));
    PutU16(info, 1);
    PutU16(info, static_cast<std::uint32_t>(picture.bitCount));
  } else {
    PutU32(info, static_cast<std::uint32_t>(picture.width));
    PutU32(info, static_cast<std::uint32_t>(picture.height));
    PutU16(info, 1);
    PutU16(info, static_cast<std::uint32_t>(picture.bitCount));
    PutU32(info, picture.compression);
    PutU32(info, static_cast<std::uint32_t>(picture.data.size()));
    PutU32(info, 2835);
    PutU32(info, 2835);
    PutU32(info, picture.colorsUsed);
    PutU32(info, 0);
    // The blocks below add up to the declared size: 40 + 12 for three masks = 52, + 4 for the
    // alpha mask = 56, + 4 + 48 = 108, + 16 = 124.
    if (picture.headerSize >= 52)
      for (int index = 0; index < 3; ++index) PutU32(info, picture.masks[index]);
    if (picture.headerSize >= 56) PutU32(info, picture.masks[3]);
    if (picture.headerSize >= 108) {
      PutU32(info, 0x73524742);  // 'sRGB'
      info.resize(info.size() + 36 + 12, 0);
    }
    if (picture.headerSize >= 124) {
      PutU32(info, 4);
      PutU32(info, 0);
      PutU32(info, 0);
      PutU32(info, 0);
    }
    for (int index = 0; index < picture.masksAfterHeader; ++index) PutU32(info, picture.masks[index]);
  }
  for (const TPaletteEntry& entry : picture.palette) {
    info.push_back(entry.blue);
    info.push_back(entry.green);
    info.push_back(entry.red);
    if (picture.headerSize != 12) info.push_back(0);
  }
  std::uint32_t offset = picture.dataOffset.value_or(static_cast<std::uint32_t>(14 + info.size()));
  std::vector<std::uint8_t> file = {'B', 'M'};
  PutU32(file, static_cast<std::uint32_t>(14 + info.size() + picture.data.size()));
  PutU32(file, 0);
  PutU32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  // The maximum keeps resize from cutting off header or palette bytes when the given offset lies
  // inside them.
  file.resize(std::max<std::size_t>(file.size(), offset), 0);
  file.insert(file.end(), picture.data.begin(), picture.data.end());
  return file;
}

// Packs per-pixel values (palette indexes, 16- or 32-bit words, or 24-bit
// B,G,R numbers) into rows with padding, bottom row first unless top-down.
inline std::vector<std::uint8_t> PackRows(int width, int height, int bitCount,
                                          const std::vector<std::uint32_t>& pixels, bool topDown) {
  // Rounds a row up to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // units, so 12 bytes for 9 bytes of pixels.
  std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  // The zero start is needed by the 1- and 4-bit cases, which only OR bits in, and it also fills
  // the row padding.
  std::vector<std::uint8_t> data(rowBytes * height, 0);
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    // The pixels argument is top row first in both orders; with height 3 and bottom-up storage,
    // file row 0 takes y = 2.
    int y = topDown ? fileRow : height - 1 - fileRow;
    std::uint8_t* row = data.data() + rowBytes * fileRow;
    for (int x = 0; x < width; ++x) {
      std::uint32_t value = pixels[static_cast<std::size_t>(y) * width + x];
      switch (bitCount) {
        case 1: row[x / 8] |= static_cast<std::uint8_t>((value & 1) << (7 - x % 8)); break;
        // The left pixel of each pair goes into the high half of the byte.
        case 4: row[x / 2] |= static_cast<std::uint8_t>((value & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<std::uint8_t>(value); break;
        case 16:
          row[2 * x] = static_cast<std::uint8_t>(value);
          row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
          break;
        case 24:
          for (int byte = 0; byte < 3; ++byte) row[3 * x + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
          break;
        case 32:
          for (int byte = 0; byte < 4; ++byte) row[4 * x + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
          break;
      }
    }
  }
  return data;
}

// Deterministic pseudo-random numbers for pixel values.
class TSequence {
 public:
  explicit TSequence(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat after short periods, so the lowest eight are
    // dropped and 24 bits remain.
    return state_ >> 8;
  }

 private:
  std::uint32_t state_;
};

// One number supplies all three bytes of an entry, and the same count and seed give the same
// palette again.
inline TPalette RandomPalette(int count, std::uint32_t seed) {
  TSequence sequence(seed);
  TPalette palette(count);
  for (auto& entry : palette) {
    std::uint32_t value = sequence.Next();
    entry = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16)};
  }
  return palette;
}

using pillow_testing::DecodeWithPillow;
using pillow_testing::TPillowImage;

}  // namespace bmp_testing
