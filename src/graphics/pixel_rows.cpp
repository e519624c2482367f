/*
 * Converts pixels between the stored formats and triples of blue, green and red bytes, by row or
 * singly. TRowDecoder looks the palette up once and then expands rows from its tables; EncodeRow
 * goes the other way and asks a TNearestColor for the index when the format has a palette.
 * DecodeIndexes and EncodeIndexes move palette indexes without looking at colours. ReadPixel and
 * WritePixel handle one pixel through the same packing helpers, so rows and single pixels agree on
 * the layout.
 */
#include "graphics/pixel_rows.h"

#include <cstring>

namespace pixel_rows {

namespace {

// 5- and 6-bit fields are widened by repeating their top bits, so full
// intensity stays 255 and black stays 0.
inline std::uint8_t Expand5(unsigned value) { return static_cast<std::uint8_t>((value << 3) | (value >> 2)); }
// For example, 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
inline std::uint8_t Expand6(unsigned value) { return static_cast<std::uint8_t>((value << 2) | (value >> 4)); }

// One pixel of 15 (5-5-5) or 16 (5-6-5) bits, little-endian, as a triple.
inline void Pixel15(const std::uint8_t* pixel, std::uint8_t* bgr) {
  // The top bit of a 15-bit pixel's word is ignored; 0x7C00 gives blue 0, green 0, red 255.
  const unsigned word = pixel[0] | (pixel[1] << 8);
  bgr[0] = Expand5(word & 0x1F);
  bgr[1] = Expand5((word >> 5) & 0x1F);
  bgr[2] = Expand5((word >> 10) & 0x1F);
}
inline void Pixel16(const std::uint8_t* pixel, std::uint8_t* bgr) {
  const unsigned word = pixel[0] | (pixel[1] << 8);
  bgr[0] = Expand5(word & 0x1F);
  bgr[1] = Expand6((word >> 5) & 0x3F);
  bgr[2] = Expand5((word >> 11) & 0x1F);
}

inline void PaletteColour(const TPalette& palette, unsigned index, std::uint8_t* bgr) {
  // A palette may hold fewer entries than the format can index: with 10 entries, index 12 of a
  // 4-bit row comes out black.
  if (index < palette.size()) {
    bgr[0] = palette[index].blue;
    bgr[1] = palette[index].green;
    bgr[2] = palette[index].red;
  } else {
    bgr[0] = bgr[1] = bgr[2] = 0;
  }
}

inline unsigned IndexAt(TPixelFormat format, const std::uint8_t* row, int x) {
  switch (format) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
    case TPixelFormat::pf1bit: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case TPixelFormat::pf4bit: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}

// Changes only the pixel at x and keeps its neighbours in the byte. Index bits beyond the format's
// depth are cut off.
inline void SetIndexAt(TPixelFormat format, std::uint8_t* row, int x, unsigned index) {
  switch (format) {
    case TPixelFormat::pf1bit: {
      std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>((index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
      break;
    }
    case TPixelFormat::pf4bit:
      if (x & 1)
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0xF0) | (index & 0x0F));
      else
        row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & 0x0F) | ((index & 0x0F) << 4));
      break;
    default: row[x] = static_cast<std::uint8_t>(index); break;
  }
}

// Low bits are dropped, not rounded: 200 packs to 25, which Expand5 widens to 206, and 206 packs
// to 25 again.
inline std::uint16_t Pack15(const std::uint8_t* bgr) {
  return static_cast<std::uint16_t>(((bgr[2] >> 3) << 10) | ((bgr[1] >> 3) << 5) | (bgr[0] >> 3));
}
inline std::uint16_t Pack16(const std::uint8_t* bgr) {
  return static_cast<std::uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
}

}  // namespace

// The palette is held by reference: it must outlive the matcher and stay unchanged, because
// remembered answers are not checked against it again.
TNearestColor::TNearestColor(const TPalette& palette) : palette_(palette) {}

// Updates the cache on a miss, so threads must not share one matcher without locking. An empty
// palette gives index 0.
std::uint8_t TNearestColor::Nearest(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  std::uint32_t colour = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
  // The product wraps at 32 bits and its top 12 bits choose one of the 4096 slots. A larger
  // CacheSize would need a smaller shift to be of use. Colours that fall in the same slot simply
  // replace one another.
  std::size_t slot = ((colour * 2654435761u) >> 20) & (CacheSize - 1);
  // Bit 24 marks a filled slot, so black is not mistaken for an empty one.
  if (keys_[slot] == (colour | 0x1000000u)) return answers_[slot];
  std::uint8_t best = 0;
  long bestDistance = -1;
  // Entries past 255 are skipped because the answer is a single byte.
  for (std::size_t index = 0; index < palette_.size() && index < 256; ++index) {
    long dr = long{palette_[index].red} - red, dg = long{palette_[index].green} - green,
         db = long{palette_[index].blue} - blue;
    long distance = dr * dr + dg * dg + db * db;
    // The strict comparison gives ties to the lowest index. With a palette of black and white,
    // grey 100 is 30000 from black and 72075 from white, so black wins.
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint8_t>(index);
      if (distance == 0) break;
    }
  }
  keys_[slot] = colour | 0x1000000u;
  answers_[slot] = best;
  return best;
}

TRowDecoder::TRowDecoder(TPixelFormat format, const TPalette& palette) : format_(format) {
  if (!IsPaletteFormat(format)) return;
  const unsigned entries = 1u << BitsPerPixel(format);
  // Every index the format can hold gets a colour, black where the palette has none, so Decode
  // needs no range check.
  for (unsigned index = 0; index < entries; ++index) PaletteColour(palette, index, colours_[index].data());
  if (format != TPixelFormat::pf1bit) return;
  // A scanned page is mostly one bit a pixel: eight pixels a byte at once.
  byteTriples_.resize(256 * 24);
  // Each byte value owns 24 bytes, leftmost pixel first: value 0x80 gives one triple of colour 1,
  // then seven of colour 0.
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned bit = 0; bit < 8; ++bit)
      std::memcpy(&byteTriples_[value * 24 + bit * 3], colours_[(value >> (7 - bit)) & 1].data(), 3);
}

void TRowDecoder::DecodeOneBit(const std::uint8_t* row, int width, std::uint8_t* bgr) const {
  // A width of 19 copies two whole bytes' worth from the table and takes pixels 16 to 18 singly,
  // so nothing is written past the last triple.
  const int wholeBytes = width / 8;
  for (int byte = 0; byte < wholeBytes; ++byte, bgr += 24) std::memcpy(bgr, &byteTriples_[row[byte] * 24u], 24);
  for (int x = wholeBytes * 8; x < width; ++x, bgr += 3)
    std::memcpy(bgr, colours_[IndexAt(TPixelFormat::pf1bit, row, x)].data(), 3);
}

// The caller provides width * 3 bytes at bgr. For pfCustom they are left as they were.
void TRowDecoder::Decode(const std::uint8_t* row, int width, std::uint8_t* bgr) const {
  switch (format_) {
    case TPixelFormat::pf24bit: std::memcpy(bgr, row, static_cast<std::size_t>(width) * 3); return;
    case TPixelFormat::pf32bit:
      // The fourth byte of each pixel is left out of the triple.
      for (int x = 0; x < width; ++x, row += 4, bgr += 3) std::memcpy(bgr, row, 3);
      return;
    case TPixelFormat::pf15bit:
      for (int x = 0; x < width; ++x, row += 2, bgr += 3) Pixel15(row, bgr);
      return;
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x, row += 2, bgr += 3) Pixel16(row, bgr);
      return;
    case TPixelFormat::pf1bit: DecodeOneBit(row, width, bgr); return;
    case TPixelFormat::pf4bit:
      for (int x = 0; x < width; ++x, bgr += 3) std::memcpy(bgr, colours_[IndexAt(format_, row, x)].data(), 3);
      return;
    case TPixelFormat::pf8bit:
      for (int x = 0; x < width; ++x, bgr += 3) std::memcpy(bgr, colours_[row[x]].data(), 3);
      return;
    case TPixelFormat::pfCustom: return;
  }
}

void EncodeRow(TPixelFormat format, TNearestColor& matcher, const std::uint8_t* bgr, int width,
               std::uint8_t* row, std::size_t rowBytes) {
  // Rounds up to whole bytes: 10 pixels of 1 bit use 2. rowBytes must be at least this, or the
  // subtraction below wraps to a huge length. pfCustom has 0 bits, so its whole row is zeroed.
  std::size_t used = (static_cast<std::size_t>(width) * BitsPerPixel(format) + 7) / 8;
  std::memset(row + used, 0, rowBytes - used);
  switch (format) {
    // memmove allows the triples and the row to overlap; the other formats need separate buffers.
    case TPixelFormat::pf24bit: std::memmove(row, bgr, static_cast<std::size_t>(width) * 3); return;
    case TPixelFormat::pf32bit:
      for (int x = 0; x < width; ++x, row += 4, bgr += 3) {
        row[0] = bgr[0];
        row[1] = bgr[1];
        row[2] = bgr[2];
        row[3] = 0;
      }
      return;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x, row += 2, bgr += 3) {
        std::uint16_t word = format == TPixelFormat::pf15bit ? Pack15(bgr) : Pack16(bgr);
        row[0] = static_cast<std::uint8_t>(word);
        row[1] = static_cast<std::uint8_t>(word >> 8);
      }
      return;
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
      // SetIndexAt merges into what is there, so clearing first leaves the unused bits of the last
      // byte zero.
      std::memset(row, 0, used);
      for (int x = 0; x < width; ++x, bgr += 3) SetIndexAt(format, row, x, matcher.Nearest(bgr[0], bgr[1], bgr[2]));
      return;
    case TPixelFormat::pfCustom: return;
  }
}

// Meant for the palette formats: for any other, IndexAt just returns byte x of the row.
void DecodeIndexes(TPixelFormat format, const std::uint8_t* row, int width, std::uint8_t* indexes) {
  for (int x = 0; x < width; ++x) indexes[x] = static_cast<std::uint8_t>(IndexAt(format, row, x));
}

// Stores the indexes as given, without matching colours; at 4 bits an index of 17 would be stored
// as 1. The row is cleared before the indexes are read, so the two buffers must not overlap.
void EncodeIndexes(TPixelFormat format, const std::uint8_t* indexes, int width, std::uint8_t* row,
                   std::size_t rowBytes) {
  std::memset(row, 0, rowBytes);
  for (int x = 0; x < width; ++x) SetIndexAt(format, row, x, indexes[x]);
}

// Looks the palette up on each call, so it needs no tables prepared, unlike TRowDecoder. x must
// lie within the row, as nothing here checks it.
void ReadPixel(TPixelFormat format, const TPalette& palette, const std::uint8_t* row, int x, std::uint8_t* bgr) {
  switch (format) {
    case TPixelFormat::pf24bit: std::memcpy(bgr, row + 3 * static_cast<std::size_t>(x), 3); return;
    case TPixelFormat::pf32bit: std::memcpy(bgr, row + 4 * static_cast<std::size_t>(x), 3); return;
    case TPixelFormat::pf15bit: Pixel15(row + 2 * static_cast<std::size_t>(x), bgr); return;
    case TPixelFormat::pf16bit: Pixel16(row + 2 * static_cast<std::size_t>(x), bgr); return;
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: PaletteColour(palette, IndexAt(format, row, x), bgr); return;
    case TPixelFormat::pfCustom: bgr[0] = bgr[1] = bgr[2] = 0; return;
  }
}

void WritePixel(TPixelFormat format, TNearestColor& matcher, std::uint8_t* row, int x, const std::uint8_t* bgr) {
  switch (format) {
    case TPixelFormat::pf24bit: {
      std::uint8_t* at = row + 3 * static_cast<std::size_t>(x);
      at[0] = bgr[0];
      at[1] = bgr[1];
      at[2] = bgr[2];
      return;
    }
    case TPixelFormat::pf32bit: {
      // The fourth byte is the picture's own (alpha or unused) and is kept.
      std::uint8_t* at = row + 4 * static_cast<std::size_t>(x);
      at[0] = bgr[0];
      at[1] = bgr[1];
      at[2] = bgr[2];
      return;
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
      std::uint16_t word = format == TPixelFormat::pf15bit ? Pack15(bgr) : Pack16(bgr);
      std::uint8_t* at = row + 2 * static_cast<std::size_t>(x);
      at[0] = static_cast<std::uint8_t>(word);
      at[1] = static_cast<std::uint8_t>(word >> 8);
      return;
    }
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    // The matcher has to be built on the palette of the bitmap that owns the row, or the index
    // will stand for another colour.
    case TPixelFormat::pf8bit: SetIndexAt(format, row, x, matcher.Nearest(bgr[0], bgr[1], bgr[2])); return;
    case TPixelFormat::pfCustom: return;
  }
}

}  // namespace pixel_rows
