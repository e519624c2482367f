/*
 * Turns sample values into complete PNG files in memory, and works out which colour a pixel of
 * such a file should have. MakeImage fills a picture; FilteredScanlines packs and filters its
 * rows, pass by pass when interlaced; Deflate compresses them; BuildPngWithData wraps the bytes in
 * chunks. BuildPng runs the last three steps in that order. ExpectedColor works from the sample
 * values and PixelColor from a bitmap, so a test can compare the two. No state is kept between
 * calls.
 */
#include "image/png_test_support.h"

#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "graphics/bitmap.h"
#include "support/test_support.h"

namespace png_testing {

namespace {

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t Largest(int depth) { return depth == 16 ? 65535u : (1u << depth) - 1; }

// One interlace pass: the pixel it starts at and the distance to its next row and column, counted
// in the whole picture.
struct TPass {
  int startRow, startColumn, rowStep, columnStep;
};
// The seven passes together cover each pixel once, in the order the format fixes. The last one,
// {1, 0, 2, 1}, takes the odd rows whole.
constexpr TPass Adam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                            {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// The bytes of one row of pixels at columns start, start + step, ... as stored.
std::vector<std::uint8_t> PackRow(const TPngImage& image, int y, int start, int step) {
  const int samples = SamplesOf(image.colorType);
  std::vector<std::uint8_t> row;
  // Used for depths below 8. It restarts at 0 with the row, so a row begins on a fresh byte and
  // the unused low bits of its last byte stay 0.
  int bitsUsed = 0;
  for (int x = start; x < image.width; x += step) {
    for (int sample = 0; sample < samples; ++sample) {
      std::uint16_t value = image.Sample(x, y, sample);
      if (image.depth == 16) {
        row.push_back(static_cast<std::uint8_t>(value >> 8));
        row.push_back(static_cast<std::uint8_t>(value));
      } else if (image.depth == 8) {
        row.push_back(static_cast<std::uint8_t>(value));
      } else {
        if (bitsUsed % 8 == 0) row.push_back(0);
        // Samples fill a byte from its high bits down: at depth 2 the second sample is shifted by
        // 8 - 2 - 2 = 4. The depth must divide 8, as a sample is not split over two bytes.
        row.back() |= static_cast<std::uint8_t>(value << (8 - image.depth - bitsUsed % 8));
        bitsUsed += image.depth;
      }
    }
  }
  return row;
}

// Picks the neighbour nearest to left + up - upperLeft; for 10, 20 and 15 the estimate is 15, so
// upperLeft wins. Ties go to left, then up. A decoder makes the same choice, so the order of the
// comparisons must stay.
std::uint8_t PaethPredictor(int left, int up, int upperLeft) {
  int estimate = left + up - upperLeft;
  int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up), toUpperLeft = std::abs(estimate - upperLeft);
  if (toLeft <= toUp && toLeft <= toUpperLeft) return static_cast<std::uint8_t>(left);
  if (toUp <= toUpperLeft) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upperLeft);
}

void AppendFiltered(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& row,
                    const std::vector<std::uint8_t>& prior, std::size_t distance, int filter) {
  out.push_back(static_cast<std::uint8_t>(filter));
  for (std::size_t index = 0; index < row.size(); ++index) {
    // Neighbours come from unfiltered bytes and count as 0 before the start of the row. prior must
    // be at least as long as row.
    int left = index >= distance ? row[index - distance] : 0;
    int up = prior[index];
    int upperLeft = index >= distance ? prior[index - distance] : 0;
    int predictor = 0;
    switch (filter) {
      case 1: predictor = left; break;
      case 2: predictor = up; break;
      case 3: predictor = (left + up) / 2; break;
      case 4: predictor = PaethPredictor(left, up, upperLeft); break;
    }
    // The difference is kept modulo 256: 5 - 10 is stored as 251, and adding the predictor back
    // restores 5. Filter 0 leaves the predictor at 0.
    out.push_back(static_cast<std::uint8_t>(row[index] - predictor));
  }
}

}  // namespace

int SamplesOf(int colorType) {
  switch (colorType) {
    case Rgb: return 3;
    case GrayAlpha: return 2;
    case RgbAlpha: return 4;
    default: return 1;
  }
}

TPngImage MakeImage(int width, int height, int depth, int colorType, bool interlaced, std::uint32_t seed) {
  TPngImage image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.colorType = colorType;
  image.interlaced = interlaced;
  const int samples = SamplesOf(colorType);
  const std::uint32_t largest = Largest(depth);
  std::uint32_t state = seed;
  image.samples.reserve(static_cast<std::size_t>(width) * height * samples);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int sample = 0; sample < samples; ++sample) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same picture everywhere. The
        // noise below uses state >> 12 because the low bits of such a generator repeat after few
        // steps.
        state = state * 1664525u + 1013904223u;
        // A gradient that differs per sample, plus noise, so a wrong column, row
        // or channel changes the value.
        std::uint64_t gradient = (static_cast<std::uint64_t>(x) * 7 + static_cast<std::uint64_t>(y) * 13 +
                                  static_cast<std::uint64_t>(sample) * 101) *
                                 largest / (7 * width + 13 * height + 303);
        // At depth 8 the noise runs from 0 to 64, and at depth 1 it still has two values. The sum
        // may pass largest; the remainder brings it back within the depth.
        std::uint64_t value = (gradient + (state >> 12) % (largest / 4 + 2)) % (largest + 1);
        image.samples.push_back(static_cast<std::uint16_t>(value));
      }
  return image;
}

std::vector<std::uint8_t> Chunk(const std::string& type, const std::vector<std::uint8_t>& data) {
  if (type.size() != 4) throw std::invalid_argument("chunk type of four letters");
  std::vector<std::uint8_t> out;
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
  // zlib's crc32 returns its start value for a null buffer, and an empty vector may have a null
  // data(). The test keeps the CRC of the type for chunks without data, such as IEND.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  PutU32(out, static_cast<std::uint32_t>(crc));
  return out;
}

std::vector<std::uint8_t> HeaderData(std::uint32_t width, std::uint32_t height, int depth, int colorType,
                                     int interlace, int compression) {
  // The values are cast but not checked, so a test can also ask for a header that breaks the
  // format.
  std::vector<std::uint8_t> data;
  PutU32(data, width);
  PutU32(data, height);
  data.push_back(static_cast<std::uint8_t>(depth));
  data.push_back(static_cast<std::uint8_t>(colorType));
  data.push_back(static_cast<std::uint8_t>(compression));
  data.push_back(0);
  data.push_back(static_cast<std::uint8_t>(interlace));
  return data;
}

std::vector<std::uint8_t> FilteredScanlines(const TPngImage& image, int filter) {
  // Bytes back to the same sample of the previous pixel: 6 for 16-bit Rgb. For 1-bit Gray the
  // division gives 0, and max raises it to 1.
  const std::size_t distance = std::max(1, SamplesOf(image.colorType) * image.depth / 8);
  std::vector<std::uint8_t> out;
  // Shared by the passes, so the cycle of filters runs on across a pass boundary.
  int rowNumber = 0;
  auto emitPass = [&](const TPass& pass) {
    // A pass without pixels must add nothing, not even a filter byte. A picture 4 wide has no
    // column 4 and so no second pass.
    if (pass.startColumn >= image.width || pass.startRow >= image.height) return;
    std::vector<std::uint8_t> prior;
    for (int y = pass.startRow; y < image.height; y += pass.rowStep) {
      std::vector<std::uint8_t> row = PackRow(image, y, pass.startColumn, pass.columnStep);
      // The first row of a pass is filtered against zeros. prior belongs to one pass, since rows
      // of different passes can differ in length.
      if (prior.empty()) prior.assign(row.size(), 0);
      AppendFiltered(out, row, prior, distance, filter < 0 ? rowNumber % 5 : filter);
      ++rowNumber;
      prior = row;
    }
  };
  if (image.interlaced)
    for (const TPass& pass : Adam7) emitPass(pass);
  else
    emitPass({0, 0, 1, 1});
  return out;
}

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int level) {
  // compressBound gives the worst case. compress2 then sets size to the length written, and resize
  // drops the rest.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

// Takes the header fields from image but does not read its samples, so compressed need not match
// the picture.
std::vector<std::uint8_t> BuildPngWithData(const TPngImage& image, const std::vector<std::uint8_t>& compressed,
                                           const TPngFile& layout) {
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto append = [&file](const std::vector<std::uint8_t>& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
  append(Chunk("IHDR", HeaderData(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                                  image.depth, image.colorType, image.interlaced ? 1 : 0)));
  append(layout.beforeData);
  if (layout.idatSize == 0) {
    append(Chunk("IDAT", compressed));
  } else {
    for (std::size_t offset = 0; offset < compressed.size(); offset += layout.idatSize) {
      // The last chunk takes what is left: 10 bytes at idatSize 4 become 4, 4 and 2. Without
      // compressed bytes this loop writes no IDAT, whereas idatSize 0 writes an empty one.
      std::size_t end = std::min(compressed.size(), offset + layout.idatSize);
      append(Chunk("IDAT", std::vector<std::uint8_t>(compressed.begin() + static_cast<std::ptrdiff_t>(offset),
                                                     compressed.begin() + static_cast<std::ptrdiff_t>(end))));
    }
  }
  append(layout.afterData);
  append(Chunk("IEND", {}));
  return file;
}

std::vector<std::uint8_t> BuildPng(const TPngImage& image, const TPngFile& layout) {
  return BuildPngWithData(image, Deflate(FilteredScanlines(image)), layout);
}

// Red is the index cast to a byte, so entries are distinct for a count of at most 256.
std::vector<std::uint8_t> PaletteData(int count, std::uint32_t seed) {
  std::vector<std::uint8_t> data;
  std::uint32_t state = seed;
  for (int index = 0; index < count; ++index) {
    state = state * 1664525u + 1013904223u;
    data.push_back(static_cast<std::uint8_t>(index));  // keeps every entry distinct
    data.push_back(static_cast<std::uint8_t>(state >> 16));
    data.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return data;
}

TRgb ExpectedColor(const TPngImage& image, const std::vector<std::uint8_t>& paletteData, int x, int y) {
  const std::uint32_t largest = Largest(image.depth);
  // 32768 at 16 bits gives 127, not 128. The largest product, 65535 * 255, fits in 32 bits.
  auto to8 = [largest](std::uint32_t value) { return static_cast<std::uint8_t>(value * 255 / largest); };
  switch (image.colorType) {
    case Palette: {
      std::size_t index = image.Sample(x, y, 0);
      // An index past the palette, or into an incomplete last entry, is expected to show black.
      // PixelColor answers black for such an index too.
      if (3 * index + 2 >= paletteData.size()) return {0, 0, 0};
      return {paletteData[3 * index], paletteData[3 * index + 1], paletteData[3 * index + 2]};
    }
    case Rgb:
    case RgbAlpha:
      return {to8(image.Sample(x, y, 0)), to8(image.Sample(x, y, 1)), to8(image.Sample(x, y, 2))};
    default: {
      std::uint8_t grey = to8(image.Sample(x, y, 0));
      return {grey, grey, grey};
    }
  }
}

TRgb PixelColor(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  auto fromPalette = [&bitmap](std::size_t index) -> TRgb {
    if (index >= bitmap.Palette().size()) return {0, 0, 0};
    const TPaletteEntry& entry = bitmap.Palette()[index];
    return {entry.red, entry.green, entry.blue};
  };
  switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case TPixelFormat::pf8bit: return fromPalette(row[x]);
    // The bytes of a pixel lie as blue, green, red, hence offset 2 for red. At 32 bits the fourth
    // byte is left out of the comparison.
    case TPixelFormat::pf24bit: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case TPixelFormat::pf32bit: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    default: throw std::runtime_error("pixel format the PNG reader does not produce");
  }
}

}  // namespace png_testing
