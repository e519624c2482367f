// The PCX reader on small files built in the tests: the six variants, the
// palettes, the window, run-length and stored rows, and the files it refuses.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/pcx_reader.h"
#include "image/reader_test_support.h"
#include "graphics/bitmap.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using reader_testing::Load;
using reader_testing::Rgb;

const char* const InvalidFormat = "Cannot load image. Invalid or unexpected PCX or SCR image format.";
const char* const InvalidColorFormat = "Invalid color format in PCX file.";

struct TPcxFile {
  std::uint8_t planes = 1;
  std::uint8_t bits = 8;
  std::uint16_t width = 2;
  std::uint16_t height = 1;
  std::uint16_t bytesPerLine = 2;
  Bytes data;  // as stored after the header
  bool runLength = false;
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint16_t paletteInfo = 1;
  std::uint16_t xMin = 0, yMin = 0;
  Bytes headerPalette{};  // up to 48 bytes
  Bytes trailer{};        // bytes after the data (a 256-colour palette with its marker)
};

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes Build(const TPcxFile& file) {
  Bytes out = {file.manufacturer, file.version, std::uint8_t(file.runLength ? 1 : 0), file.bits};
  Put16(out, file.xMin);
  Put16(out, file.yMin);
  Put16(out, std::uint16_t(file.xMin + file.width - 1));
  Put16(out, std::uint16_t(file.yMin + file.height - 1));
  Put16(out, 72);
  Put16(out, 72);
  Bytes palette = file.headerPalette;
  palette.resize(48, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  out.push_back(0);
  out.push_back(file.planes);
  Put16(out, file.bytesPerLine);
  Put16(out, file.paletteInfo);
  out.resize(128, 0);
  out.insert(out.end(), file.data.begin(), file.data.end());
  out.insert(out.end(), file.trailer.begin(), file.trailer.end());
  return out;
}

Bytes TrailingPalette(std::uint32_t seed) {
  Bytes trailer = {12};
  for (int index = 0; index < 768; ++index) trailer.push_back(std::uint8_t(index * 7 + seed));
  return trailer;
}

std::string LoadError(const Bytes& bytes) { return reader_testing::LoadError<TPCXGraphic>(bytes); }

// The bytes of every row's pixels from the top; bits past the last pixel are
// cleared, as they show nothing.
struct TVariantCase {
  const char* name;
  TPcxFile file;
  TPixelFormat format;
  std::vector<Bytes> rows;
};

std::vector<TVariantCase> VariantCases() {
  TVariantCase cases[] = {
      {"1 plane of 1 bit", {1, 1, 10, 2, 2, {0xA5, 0xC0, 0x0F, 0xFF}}, TPixelFormat::pf1bit, {{0xA5, 0xC0}, {0x0F, 0xC0}}},
      // Values 0 to 3 become 0, 5, 10 and 15.
      {"1 plane of 2 bits", {1, 2, 4, 1, 2, {0x1B, 0}}, TPixelFormat::pf4bit, {{0x05, 0xAF}}},
      {"1 plane of 4 bits", {1, 4, 3, 1, 2, {0x12, 0x3F}}, TPixelFormat::pf4bit, {{0x12, 0x30}}},
      // Pixel x takes bit k from plane k, counted from each byte's top bit.
      {"4 planes of 1 bit", {4, 1, 3, 1, 1, {0xA0, 0x60, 0x00, 0xE0}}, TPixelFormat::pf4bit, {{0x9A, 0xB0}}},
      {"1 plane of 8 bits", {1, 8, 3, 2, 4, {1, 2, 3, 9, 4, 5, 6, 9}}, TPixelFormat::pf8bit, {{1, 2, 3}, {4, 5, 6}}},
      // Planes red, green, blue become blue, green, red bytes.
      {"3 planes of 8 bits", {3, 8, 2, 1, 2, {255, 1, 0, 2, 0, 3}}, TPixelFormat::pf24bit, {{0, 0, 255, 3, 2, 1}}},
      // The same rows run-length encoded, one stream across rows and planes.
      {"run-length 8 bits", {1, 8, 3, 2, 4, {0xC3, 7, 0xC1, 0xC5, 0xC2, 8, 9, 0xC1, 0xC9}, true},
       TPixelFormat::pf8bit, {{7, 7, 7}, {8, 8, 9}}},
      {"run-length 24 bits", {3, 8, 2, 1, 2, {0xC2, 10, 0xC2, 20, 0xC2, 30}, true}, TPixelFormat::pf24bit,
       {{30, 20, 10, 30, 20, 10}}},
  };
  return {std::begin(cases), std::end(cases)};
}

TEST(PcxReader, EveryVariantGivesItsPixels) {
  for (const TVariantCase& test : VariantCases()) {
    SCOPED_TRACE(test.name);
    TPCXGraphic graphic;
    Load(graphic, Build(test.file));
    EXPECT_EQ(graphic.PixelFormat(), test.format);
    EXPECT_EQ(graphic.Width(), test.file.width);
    EXPECT_EQ(graphic.Height(), test.file.height);
    EXPECT_EQ(reader_testing::UsedRows(graphic), test.rows);
  }
}

TEST(PcxReader, SizeComesFromTheWindow) {
  TPcxFile file{1, 8, 10, 2, 10, Bytes(20, 1)};
  file.xMin = 10;
  file.yMin = 500;
  TPCXGraphic graphic;
  Load(graphic, Build(file));
  EXPECT_EQ(graphic.Width(), 10);
  EXPECT_EQ(graphic.Height(), 2);
}

TEST(PcxReader, ManufacturerTwoHundredFiveIsAcceptedLikeTen) {
  TPcxFile file{3, 8, 2, 1, 2, {255, 1, 0, 2, 0, 3}};
  file.manufacturer = 205;
  TPCXGraphic graphic;
  Load(graphic, Build(file));
  EXPECT_EQ(reader_testing::UsedRows(graphic), (std::vector<Bytes>{{0, 0, 255, 3, 2, 1}}));
}

TEST(PcxReader, PalettesOfEachVariant) {
  Bytes header;
  for (int index = 0; index < 48; ++index) header.push_back(std::uint8_t(100 + index));
  // 1 bit: black and white, whatever the header holds.
  TPcxFile mono{1, 1, 8, 1, 2, {0x0F, 0}};
  mono.headerPalette = header;
  TPCXGraphic graphic;
  Load(graphic, Build(mono));
  ASSERT_EQ(graphic.Palette().size(), 2u);
  EXPECT_EQ(Rgb(graphic.Palette()[0]), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Rgb(graphic.Palette()[1]), (std::vector<int>{255, 255, 255}));
  // 2 bits: value 3 becomes 15 and shows header entry 3.
  TPcxFile twoBits{1, 2, 4, 1, 2, {0x1B, 0}};
  twoBits.headerPalette = header;
  Load(graphic, Build(twoBits));
  ASSERT_EQ(graphic.Palette().size(), 16u);
  EXPECT_EQ(Rgb(graphic.Palette()[15]), (std::vector<int>{109, 110, 111}));
  EXPECT_EQ(Rgb(graphic.Palette()[5]), (std::vector<int>{103, 104, 105}));
  // 4 bits: the 16 header entries, or 16 greys with palette info 2.
  TPcxFile fourBits{1, 4, 2, 1, 2, {0x12, 0}};
  fourBits.headerPalette = header;
  Load(graphic, Build(fourBits));
  ASSERT_EQ(graphic.Palette().size(), 16u);
  EXPECT_EQ(Rgb(graphic.Palette()[15]), (std::vector<int>{145, 146, 147}));
  fourBits.paletteInfo = 2;
  Load(graphic, Build(fourBits));
  EXPECT_EQ(Rgb(graphic.Palette()[15]), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(Rgb(graphic.Palette()[1]), (std::vector<int>{17, 17, 17}));
  // Version 3: the fixed colours, for 4 bits and for 4 planes of 1 bit.
  for (std::uint8_t planes : {1, 4}) {
    TPcxFile version3{planes, std::uint8_t(planes == 1 ? 4 : 1), 2, 1, 2, Bytes(2u * planes, 0)};
    version3.version = 3;
    version3.headerPalette = header;
    Load(graphic, Build(version3));
    ASSERT_EQ(graphic.Palette().size(), 16u);
    EXPECT_EQ(Rgb(graphic.Palette()[1]), (std::vector<int>{128, 0, 0}));
    EXPECT_EQ(Rgb(graphic.Palette()[8]), (std::vector<int>{192, 192, 192}));
    EXPECT_EQ(Rgb(graphic.Palette()[14]), (std::vector<int>{0, 255, 255}));
  }
  mono.version = 3;
  Load(graphic, Build(mono));
  EXPECT_EQ(Rgb(graphic.Palette()[1]), (std::vector<int>{255, 255, 255}));
}

TEST(PcxReader, EightBitPalettesAndTheDataTheyTake) {
  // The 256 colours behind the pixel data, and not part of it.
  TPcxFile file{1, 8, 2, 1, 2, {5, 6}};
  file.trailer = TrailingPalette(3);
  TPCXGraphic graphic;
  Load(graphic, Build(file));
  ASSERT_EQ(graphic.Palette().size(), 256u);
  EXPECT_EQ(Rgb(graphic.Palette()[1]), (std::vector<int>{24, 31, 38}));
  EXPECT_EQ(reader_testing::UsedRows(graphic), (std::vector<Bytes>{{5, 6}}));
  // Without the marker, palette info 2 gives greys and every data byte stays
  // pixel data: run-length rows that fill the last 769 bytes are all there.
  Bytes data;
  for (int row = 0; row < 40; ++row)
    for (int x = 0; x < 20; ++x) data.push_back(std::uint8_t(0x40 | ((row + x) & 0x3F)));
  TPcxFile grey{1, 8, 20, 40, 20, data};
  grey.paletteInfo = 2;
  Load(graphic, Build(grey));
  EXPECT_EQ(Rgb(graphic.Palette()[200]), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(graphic.ScanLine(39)[19], 0x40 | ((39 + 19) & 0x3F));
  // Neither: the bitmap keeps its default palette.
  grey.paletteInfo = 1;
  Load(graphic, Build(grey));
  EXPECT_EQ(graphic.Palette().size(), 256u);
  EXPECT_EQ(graphic.ScanLine(39)[19], 0x40 | ((39 + 19) & 0x3F));
}

TEST(PcxReader, RunLengthDataThatEndsEarlyLeavesBlackRows) {
  // Four rows of eight 8-bit pixels; the data covers one and a half rows.
  TPcxFile file{1, 8, 8, 4, 8, {0xC8, 9, 0xC4, 7}, true};
  const std::vector<Bytes> expected = {Bytes(8, 9), {7, 7, 7, 7, 0, 0, 0, 0}, Bytes(8, 0), Bytes(8, 0)};
  for (int run = 0; run < 2; ++run) {
    TPCXGraphic graphic;
    Load(graphic, Build(file));
    EXPECT_EQ(reader_testing::UsedRows(graphic), expected);
  }
}

TEST(PcxReader, RunsCrossingRowsContinueOnTheNextRow) {
  TPCXGraphic graphic;
  Load(graphic, Build({1, 8, 3, 2, 4, {0xC6, 5, 0xC2, 6}, true}));
  EXPECT_EQ(reader_testing::UsedRows(graphic), (std::vector<Bytes>{{5, 5, 5}, {5, 5, 6}}));
}

TEST(PcxReader, UnhandledOrOversizedFilesAreRefused) {
  struct TRefusal {
    const char* name;
    TPcxFile file;
    std::string message;
  };
  auto with = [](TPcxFile file, auto change) {
    change(file);
    return file;
  };
  const TPcxFile good{1, 8, 2, 1, 2, {1, 2}};
  const TRefusal refusals[] = {
      {"manufacturer 11", with(good, [](TPcxFile& f) { f.manufacturer = 11; }), InvalidFormat},
      {"bits the colour manager refuses", with(good, [](TPcxFile& f) { f.bits = 3; }),
       "Color depth is invalid. Bits per sample must be 1, 2, 4, 8, or 16."},
      {"two planes", with(good, [](TPcxFile& f) { f.planes = 2; }),
       "Sample count per pixel does not correspond to the given color scheme."},
      {"4 planes of 2 bits", with(good, [](TPcxFile& f) { f.planes = 4; f.bits = 2; }), InvalidColorFormat},
      {"3 planes of 1 bit", with(good, [](TPcxFile& f) { f.planes = 3; f.bits = 1; }), InvalidFormat},
      {"4 planes of 8 bits", with(good, [](TPcxFile& f) { f.planes = 4; f.data = Bytes(8, 0); }), InvalidFormat},
      {"16 bits", with(good, [](TPcxFile& f) { f.bits = 16; f.bytesPerLine = 4; f.data = Bytes(4, 0); }),
       InvalidFormat},
      {"3 planes of 4 bits", with(good, [](TPcxFile& f) { f.planes = 3; f.bits = 4; }), InvalidFormat},
      {"window ending before it starts", with(good, [](TPcxFile& f) { f.xMin = 5; f.width = 0xFFFF; }),
       InvalidFormat},
      {"line shorter than the width", with(good, [](TPcxFile& f) { f.bytesPerLine = 1; }), InvalidFormat},
      {"stored rows cut short", with(good, [](TPcxFile& f) { f.data = {1}; }), InvalidFormat},
      // 65535 × 65535 × 3 bytes declared in a short run-length file.
      {"far larger than the file",
       with(good, [](TPcxFile& f) { f.planes = 3; f.width = 0xFFFF; f.height = 0xFFFF; f.bytesPerLine = 0xFFFF;
                                    f.runLength = true; f.data = Bytes(200, 0xFF); }),
       InvalidFormat},
  };
  for (const TRefusal& refusal : refusals) EXPECT_EQ(LoadError(Build(refusal.file)), refusal.message) << refusal.name;
  EXPECT_EQ(LoadError(Bytes(127, 10)), "Stream read error");
}

TEST(PcxReader, EveryCutOfAFileFailsCleanlyOrLoads) {
  TPcxFile file{1, 8, 4, 3, 4, {0xC4, 1, 2, 3, 4, 5, 0xC4, 6}, true};
  file.trailer = TrailingPalette(1);
  const Bytes bytes = Build(file);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    TPCXGraphic graphic;
    try {
      Load(graphic, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_GE(cut, 128u) << cut;
    } catch (const EInvalidGraphic&) {
    } catch (const EReadError&) {
    }
  }
}

// A rows watcher hears of rows whose pixels are already final, in growing counts
// up to the height, run-length or stored; and once of a file that fails.
std::uint8_t Shade(int x, int y, int channel) { return static_cast<std::uint8_t>(x * (3 + channel) + y * (5 - channel) + x * y / 64); }

// Three planes (red, green, blue) per row; run-length as one pair per byte, so
// every value, even those of 192 and up, is stored the same way.
Bytes ShadedPlanes(int width, int height, bool runLength) {
  Bytes out;
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x) {
        if (runLength) out.push_back(0xC1);
        out.push_back(Shade(x, y, 2 - plane));
      }
  return out;
}

TEST(PcxRowsWatcher, HearsOfFinalRowsAndOfFailure) {
  const int width = 301, height = 200;
  for (bool runLength : {false, true}) {
    SCOPED_TRACE(runLength);
    TPcxFile file{3, 8, width, height, width, ShadedPlanes(width, height, runLength), runLength};
    reader_testing::TRecordingWatcher watcher(
        [](int x, int y) { return reader_testing::TRgb{Shade(x, y, 2), Shade(x, y, 1), Shade(x, y, 0)}; });
    TPCXGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, Build(file));
    ASSERT_FALSE(watcher.counts.empty());
    EXPECT_EQ(watcher.counts.back(), height);
    EXPECT_GE(watcher.counts.size(), std::size_t(height / 16));
    EXPECT_EQ(watcher.outOfOrder, 0);
    EXPECT_EQ(watcher.wrongRows, 0);
    EXPECT_EQ(watcher.abandoned, 0);
  }
  TPcxFile cut{3, 8, width, height, width, ShadedPlanes(width, height, false)};
  cut.data.pop_back();
  reader_testing::TRecordingWatcher watcher([](int, int) { return reader_testing::Grey(0); });
  TPCXGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  EXPECT_THROW(Load(graphic, Build(cut)), EInvalidGraphic);
  EXPECT_EQ(watcher.abandoned, 1);
  EXPECT_TRUE(watcher.counts.empty());
}

TEST(PcxReader, AFailedLoadKeepsThePreviousPicture) {
  TPCXGraphic graphic;
  Load(graphic, Build({1, 8, 2, 1, 2, {1, 2}}));
  TPcxFile bad{1, 8, 2, 1, 2, {1, 2}};
  bad.manufacturer = 0;
  EXPECT_THROW(Load(graphic, Build(bad)), EInvalidGraphic);
  EXPECT_EQ(reader_testing::UsedRows(graphic), (std::vector<Bytes>{{1, 2}}));
}

}  // namespace
