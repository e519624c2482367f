// What the picture-reader tests share: loading bytes held in memory, the
// failure a load raises, and the colour of a pixel whatever the bitmap's format.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "graphics/graphic.h"
#include "graphics/rows_watcher.h"
#include "platform/stream.h"

namespace reader_testing {

// Loads a picture from bytes as the reader would from a file.
inline void Load(TGraphic& graphic, const std::vector<std::uint8_t>& bytes) {
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(bytes));
  graphic.LoadFromStream(stream);
}

// The message of the failure a fresh picture raises on loading, or "" when it loads.
template <typename TReaderGraphic, typename TFailure = Exception>
std::string LoadError(const std::vector<std::uint8_t>& bytes) {
  TReaderGraphic graphic;
  try {
    Load(graphic, bytes);
  } catch (const TFailure& error) {
    return error.what();
  }
  return "";
}

// A palette entry as {red, green, blue}, for comparing with a list.
inline std::vector<int> Rgb(const TPaletteEntry& entry) { return {entry.red, entry.green, entry.blue}; }

struct TRgb {
  int red, green, blue;
  bool operator==(const TRgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TRgb& color) {
  return out << "(" << color.red << "," << color.green << "," << color.blue << ")";
}

inline TRgb Grey(int value) { return TRgb{value, value, value}; }

// The colour a pixel shows, through the palette where the format has one.
inline TRgb PixelOf(const TBitmap& bitmap, int x, int y) {
  const std::uint8_t* row = bitmap.ScanLine(y);
  auto fromPalette = [&](std::uint32_t index) {
    const TPaletteEntry& entry = bitmap.Palette().at(index);
    return TRgb{entry.red, entry.green, entry.blue};
  };
  switch (bitmap.PixelFormat()) {
    case TPixelFormat::pf1bit: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    case TPixelFormat::pf4bit: return fromPalette((row[x / 2] >> (x % 2 ? 0 : 4)) & 15);
    case TPixelFormat::pf8bit: return fromPalette(row[x]);
    case TPixelFormat::pf24bit: return TRgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case TPixelFormat::pf32bit: return TRgb{row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    default: return TRgb{-1, -1, -1};
  }
}

// The bytes of each row that hold pixels, bits past the last pixel cleared.
inline std::vector<std::vector<std::uint8_t>> UsedRows(const TBitmap& bitmap) {
  std::vector<std::vector<std::uint8_t>> rows;
  const std::size_t bits = static_cast<std::size_t>(bitmap.Width()) * BitsPerPixel(bitmap.PixelFormat());
  for (int y = 0; y < bitmap.Height(); ++y) {
    rows.emplace_back(bitmap.ScanLine(y), bitmap.ScanLine(y) + (bits + 7) / 8);
    if (bits % 8 != 0) rows.back().back() &= static_cast<std::uint8_t>(0xFF << (8 - bits % 8));
  }
  return rows;
}

// PackBits data of literals of at most 128 bytes, no runs.
inline std::vector<std::uint8_t> PackBitsLiterals(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> packed;
  for (std::size_t start = 0; start < data.size(); start += 128) {
    const std::size_t length = std::min<std::size_t>(128, data.size() - start);
    packed.push_back(std::uint8_t(length - 1));
    packed.insert(packed.end(), data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(start + length));
  }
  return packed;
}

// A rows watcher that records what it hears while a picture loads: the row
// counts, how many of them did not grow, how many rows reported final did not
// yet hold their colour (every xStep-th pixel checked), and abandonments.
class TRecordingWatcher : public TRowsWatcher {
 public:
  TRecordingWatcher(std::function<TRgb(int x, int y)> expected, int xStep = 1)
      : expected_(std::move(expected)), xStep_(xStep) {}

  void RowsReady(const TBitmap& picture, int rows) override {
    if (!counts.empty() && rows <= counts.back()) ++outOfOrder;
    for (int y = counts.empty() ? 0 : counts.back(); y < rows; ++y)
      for (int x = 0; x < picture.Width(); x += xStep_)
        if (PixelOf(picture, x, y) != expected_(x, y)) {
          ++wrongRows;
          break;
        }
    counts.push_back(rows);
  }
  void RowsAbandoned() override { ++abandoned; }

  std::vector<int> counts;
  int outOfOrder = 0;
  int wrongRows = 0;
  int abandoned = 0;

 private:
  std::function<TRgb(int x, int y)> expected_;
  int xStep_;
};

// How a refused file fails: with the reader's refusal, the stream error or the
// colour manager's error.
enum class TFailure { Invalid, Read, Colour };

// A file a reader must refuse, with the failure and the exact message expected
// (none for the stream error, whose text is fixed).
struct TRefusalCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;
  TFailure failure;
  std::string message;
};

inline std::string RefusalName(const testing::TestParamInfo<TRefusalCase>& info) { return info.param.name; }

// Loads the case into a fresh picture, which must fail as the case says and
// stay empty.
template <typename TReaderGraphic>
void ExpectRefusal(const TRefusalCase& refusal) {
  TReaderGraphic graphic;
  try {
    Load(graphic, refusal.bytes());
    ADD_FAILURE() << "loaded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(refusal.failure, TFailure::Invalid) << error.what();
    EXPECT_EQ(error.what(), refusal.message);
  } catch (const EReadError& error) {
    EXPECT_EQ(refusal.failure, TFailure::Read) << error.what();
    EXPECT_STREQ(error.what(), "Stream read error");
  } catch (const EColorConversionError& error) {
    EXPECT_EQ(refusal.failure, TFailure::Colour) << error.what();
    EXPECT_EQ(error.what(), refusal.message);
  }
  EXPECT_EQ(graphic.Width(), 0);
}

}  // namespace reader_testing
