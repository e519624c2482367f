// The PNG reader on small files built in the tests.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/file_to_image.h"
#include "image/png_reader.h"
#include "image/png_test_support.h"
#include "image/reader_test_support.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using namespace png_testing;

// The tests compare whole messages, so these texts must match the reader's to the letter.
const char* const InvalidFormat = "Cannot load image. Invalid or unexpected PNG image format.";
const char* const CrcError = "Cannot load image. CRC error found in PNG file.";
const char* const CompressionNotSupported = "Cannot load image. The compression scheme is not supported for PNG files.";
const char* const InvalidColorFormat = "Invalid color format in PNG file.";
const char* const InvalidPalette = "Cannot load image. Palette in PNG file is invalid.";
const char* const CriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
const char* const ExtraData = "Cannot load image. Extra compressed data found in PNG file.";
const char* const CompressionError = "Cannot load image. Compression error found in PNG file.";

using reader_testing::Load;

// The message of the picture error a load raises, or "" when it loads.
std::string LoadError(const std::vector<std::uint8_t>& bytes) {
  return reader_testing::LoadError<TPNGGraphic, EInvalidGraphic>(bytes);
}

// Joins two chunks into one run of bytes for a single slot of TPngFile. left is taken by value, so
// the caller's vector stays as it was.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left, const std::vector<std::uint8_t>& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

const std::uint8_t SignatureBytes[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Puts the signature in front of the parts and adds nothing else. A test can therefore leave out
// IEND, swap chunks or give a header that does not fit the image data.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out(std::begin(SignatureBytes), std::end(SignatureBytes));
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A wrong size ends this function at once, so the loops do not read outside the loaded picture.
// ASSERT returns from this function alone: the calling test goes on, marked as failed.
void ExpectPicture(const TPNGGraphic& graphic, const TPngImage& image, const std::vector<std::uint8_t>& paletteData) {
  ASSERT_EQ(graphic.Width(), image.width);
  ASSERT_EQ(graphic.Height(), image.height);
  // Counts every differing pixel but reports just the first three by position, so a picture that
  // is wrong throughout does not flood the log.
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!(PixelColor(graphic, x, y) == ExpectedColor(image, paletteData, x, y)) && ++wrong <= 3)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);
}

// --- every colour type and depth, plain and interlaced --------------------------

struct TFormatCase {
  int colorType;
  int depth;
  bool interlaced;
  TPixelFormat format;
  // Entries the loaded picture's palette must have: 2, 16 or 256 by pixel format, and 0 for 24 and
  // 32 bits per pixel, which hold their colours directly.
  std::size_t paletteSize;
};

// GoogleTest wants unique names of letters, digits and underscores. Type, depth and interlacing
// together tell the cases apart, as in type2_depth16_interlaced.
std::string FormatCaseName(const testing::TestParamInfo<TFormatCase>& info) {
  return "type" + std::to_string(info.param.colorType) + "_depth" + std::to_string(info.param.depth) +
         (info.param.interlaced ? "_interlaced" : "_plain");
}

// The 15 pairs of colour type and depth that PNG allows, each plain and interlaced, so 30 cases.
// The expected formats show the conversions: 2-bit samples widen to 4 bits per pixel, 16-bit
// samples come down to 8, and grey with alpha ends as an 8-bit palette picture without its alpha.
std::vector<TFormatCase> FormatCases() {
  using enum TPixelFormat;
  const TFormatCase plain[] = {
      {Gray, 1, false, pf1bit, 2},        {Gray, 2, false, pf4bit, 16},      {Gray, 4, false, pf4bit, 16},
      {Gray, 8, false, pf8bit, 256},      {Gray, 16, false, pf8bit, 256},    {Rgb, 8, false, pf24bit, 0},
      {Rgb, 16, false, pf24bit, 0},       {Palette, 1, false, pf1bit, 2},    {Palette, 2, false, pf4bit, 16},
      {Palette, 4, false, pf4bit, 16},    {Palette, 8, false, pf8bit, 256},  {GrayAlpha, 8, false, pf8bit, 256},
      {GrayAlpha, 16, false, pf8bit, 256}, {RgbAlpha, 8, false, pf32bit, 0}, {RgbAlpha, 16, false, pf32bit, 0},
  };
  std::vector<TFormatCase> cases;
  // The loop variable is a copy: it goes into the list once as it is and once with the flag set,
  // and the table stays plain.
  for (TFormatCase formatCase : plain) {
    cases.push_back(formatCase);
    formatCase.interlaced = true;
    cases.push_back(formatCase);
  }
  return cases;
}

class PngFormats : public testing::TestWithParam<TFormatCase> {};

// At 37 pixels a row of depth 1 fills four bytes and five bits of a fifth, and 37 and 21 both
// leave 5 over when divided by Adam7's block size of 8. Errors at the right and lower edges
// therefore show in the pixel comparison.
TEST_P(PngFormats, EveryPixelHasTheColourOfItsSamples) {
  const TFormatCase& formatCase = GetParam();
  // Odd sizes leave partial Adam7 blocks and partly used bytes at the row ends.
  TPngImage image = MakeImage(37, 21, formatCase.depth, formatCase.colorType, formatCase.interlaced, 11);
  TPngFile layout;
  std::vector<std::uint8_t> paletteData;
  if (formatCase.colorType == Palette) {
    // One entry for each value the depth can hold, from 2 at depth 1 to 256 at depth 8, so no
    // sample points past the palette.
    paletteData = PaletteData(1 << formatCase.depth, 5);
    layout.beforeData = Chunk("PLTE", paletteData);
  }
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image, layout));
  EXPECT_EQ(graphic.PixelFormat(), formatCase.format);
  EXPECT_EQ(graphic.Palette().size(), formatCase.paletteSize);
  ExpectPicture(graphic, image, paletteData);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, PngFormats, testing::ValuesIn(FormatCases()), FormatCaseName);

// Pillow reads the same files: this checks the files the tests build (filters,
// pass layout, bit packing) as much as the reader.
TEST(PngReader, AgreesWithPillowOnEveryColourType) {
  testing_support::TempDir folder;
  std::vector<std::filesystem::path> files;
  std::vector<std::vector<std::uint8_t>> contents;
  const std::vector<TFormatCase> cases = FormatCases();
  for (const TFormatCase& formatCase : cases) {
    TPngImage image = MakeImage(19, 17, formatCase.depth, formatCase.colorType, formatCase.interlaced, 3);
    TPngFile layout;
    if (formatCase.colorType == Palette) layout.beforeData = Chunk("PLTE", PaletteData(1 << formatCase.depth, 9));
    // contents, files and cases share one index. The loop that compares the pictures relies on it,
    // so the three must grow in step.
    contents.push_back(BuildPng(image, layout));
    files.push_back(folder / (std::to_string(files.size()) + ".png"));
    testing_support::WriteFileBytes(files.back(), contents.back());
  }
  auto decoded = DecodeWithPillow(files);
  for (std::size_t index = 0; index < files.size(); ++index) {
    const TFormatCase& formatCase = cases[index];
    SCOPED_TRACE("colour type " + std::to_string(formatCase.colorType) + " depth " + std::to_string(formatCase.depth) +
                 (formatCase.interlaced ? " interlaced" : ""));
    // A path the script did not report gets a fresh entry here whose ok is false, so the assertion
    // below catches it.
    const TPillowImage& pillow = decoded[files[index].string()];
    ASSERT_TRUE(pillow.ok) << pillow.error;
    TPNGGraphic graphic;
    Load(graphic, contents[index]);
    ASSERT_EQ(graphic.Width(), pillow.width);
    ASSERT_EQ(graphic.Height(), pillow.height);
    // Pillow narrows 16-bit colour samples to their high byte; we scale them.
    const int tolerance = formatCase.depth == 16 ? 1 : 0;
    // Holds the largest difference over the three colours; alpha is not compared. For a 16-bit
    // sample such as 0x12FF the high byte is 18, while scaling gives 4863 / 257, about 18.9, which
    // is why those depths may differ by 1.
    int worst = 0;
    for (int y = 0; y < pillow.height; ++y)
      for (int x = 0; x < pillow.width; ++x) {
        TRgb ours = PixelColor(graphic, x, y);
        const std::uint8_t* theirs = &pillow.rgba[(static_cast<std::size_t>(y) * pillow.width + x) * 4];
        worst = std::max({worst, std::abs(ours.red - theirs[0]), std::abs(ours.green - theirs[1]),
                          std::abs(ours.blue - theirs[2])});
      }
    EXPECT_LE(worst, tolerance);
  }
}

// --- edge cases of the format -------------------------------------------------

TEST(PngReader, RgbBecomesBlueGreenRedBytes) {
  TPngImage image{2, 1, 8, Rgb, false, {10, 20, 30, 40, 50, 60}};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image));
  // Checked before the bytes are read: six bytes are two whole pixels only at three bytes each.
  ASSERT_EQ(graphic.PixelFormat(), TPixelFormat::pf24bit);
  const std::uint8_t* row = graphic.ScanLine(0);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 6), (std::vector<std::uint8_t>{30, 20, 10, 60, 50, 40}));
}

TEST(PngReader, RgbAlphaKeepsAlphaInTheFourthByte) {
  // The colours must come out as they went in, 10, 20, 30 beside an alpha of 128. A reader that
  // multiplied colour by alpha would halve them.
  TPngImage image{2, 1, 8, RgbAlpha, false, {10, 20, 30, 128, 40, 50, 60, 7}};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image));
  ASSERT_EQ(graphic.PixelFormat(), TPixelFormat::pf32bit);
  const std::uint8_t* row = graphic.ScanLine(0);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 8), (std::vector<std::uint8_t>{30, 20, 10, 128, 60, 50, 40, 7}));
}

TEST(PngReader, TwoBitPaletteSpreadsOverSixteenEntries) {
  TPngImage image{4, 1, 2, Palette, false, {0, 1, 2, 3}};
  std::vector<std::uint8_t> palette = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image, {Chunk("PLTE", palette), {}, 0}));
  ASSERT_EQ(graphic.PixelFormat(), TPixelFormat::pf4bit);
  ASSERT_EQ(graphic.Palette().size(), 16u);
  for (int entry = 0; entry < 16; ++entry) {
    // Entries 0 to 4 hold colour 0, 5 to 9 colour 1, 10 to 14 colour 2, 15 colour 3.
    int colour = entry / 5;
    EXPECT_EQ(graphic.Palette()[entry].red, palette[3 * colour]) << entry;
    EXPECT_EQ(graphic.Palette()[entry].blue, palette[3 * colour + 2]) << entry;
  }
  // Samples 0, 1, 2, 3 are stored as five times their value, 0, 5, 10, 15, two to a byte with the
  // left pixel in the high half: 0x05, then 0xAF. Any of the five entries of a colour would look
  // the same, so the bytes are checked as well as the palette.
  EXPECT_EQ(graphic.ScanLine(0)[0], 0x05);
  EXPECT_EQ(graphic.ScanLine(0)[1], 0xAF);
}

TEST(PngReader, SixteenBitGreyKeepsTheHighByteInAGreyPalette) {
  TPngImage image{2, 1, 16, Gray, false, {0x1234, 0xFFFF}};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image));
  ASSERT_EQ(graphic.PixelFormat(), TPixelFormat::pf8bit);
  ASSERT_EQ(graphic.Palette().size(), 256u);
  // Entry n is the grey n, so the stored byte 0x12 is both the palette index and the shade on
  // screen.
  EXPECT_EQ(graphic.Palette()[0x12].green, 0x12);
  EXPECT_EQ(graphic.ScanLine(0)[0], 0x12);
  EXPECT_EQ(graphic.ScanLine(0)[1], 0xFF);
}

// A chunk's CRC covers its type as well as its data. The chunk is therefore built as ihdr from the
// start; changing the letters in a finished file would make its CRC wrong.
TEST(PngReader, LowerCaseHeaderTypeIsAccepted) {
  TPngImage image = MakeImage(5, 4, 8, Rgb, false, 1);
  std::vector<std::uint8_t> file =
      Concat({Chunk("ihdr", HeaderData(5, 4, 8, Rgb, 0)), Chunk("IDAT", Deflate(FilteredScanlines(image))),
              Chunk("IEND", {})});
  TPNGGraphic graphic;
  Load(graphic, file);
  ExpectPicture(graphic, image, {});
}

TEST(PngReader, UnknownAncillaryChunkIsSkippedUnchecked) {
  TPngImage image = MakeImage(5, 4, 8, Gray, false, 1);
  // The small first letter marks a chunk that a reader may skip when it does not know it.
  std::vector<std::uint8_t> ancillary = Chunk("teXt", {'a', 'b', 'c'});
  ancillary.back() ^= 0xFF;  // its CRC is not checked
  TPNGGraphic graphic;
  // The damaged chunk stands both before and behind the image data, so skipping is tested in both
  // places.
  Load(graphic, BuildPng(image, {ancillary, ancillary, 0}));
  ExpectPicture(graphic, image, {});
}

TEST(PngReader, UnknownCriticalChunkIsRefused) {
  TPngImage image = MakeImage(5, 4, 8, Gray, false, 1);
  // A capital first letter marks the chunk as critical. Its CRC is right, so the refusal is for
  // the unknown type alone.
  EXPECT_EQ(LoadError(BuildPng(image, {Chunk("ABCD", {1, 2}), {}, 0})), CriticalChunk);
  // A critical chunk right behind the image data too, and a second header.
  EXPECT_EQ(LoadError(BuildPng(image, {{}, Chunk("ABCD", {}), 0})), CriticalChunk);
  // IHDR is a known type, but a second one is as unexpected as an unknown critical chunk and gets
  // the same message.
  EXPECT_EQ(LoadError(BuildPng(image, {Chunk("IHDR", HeaderData(5, 4, 8, Gray, 0)), {}, 0})), CriticalChunk);
}

TEST(PngReader, GammaNearOneKeepsValuesAndOtherGammasChangeThem) {
  TPngImage image = MakeImage(16, 16, 8, Rgb, false, 4);
  std::vector<std::uint8_t> gamma45455 = {0, 0, 0xB1, 0x8F};  // 45455
  TPNGGraphic graphic;
  // gAMA stores the gamma times 100000, so this is 0.45455. Times the display's 2.2 it gives
  // 1.00001, an exponent so near 1 that values can move by rounding only.
  Load(graphic, BuildPng(image, {Chunk("gAMA", gamma45455), {}, 0}));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      TRgb got = PixelColor(graphic, x, y), expected = ExpectedColor(image, {}, x, y);
      EXPECT_LE(std::abs(got.red - expected.red), 1);
      EXPECT_LE(std::abs(got.blue - expected.blue), 1);
    }
  // A gamma of 1.0 leaves the display curve 1/2.2 alone: mid grey becomes 186.
  TPngImage grey{1, 1, 8, Rgb, false, {128, 128, 128}};
  std::vector<std::uint8_t> gamma100000 = {0, 1, 0x86, 0xA0};
  TPNGGraphic lighter;
  Load(lighter, BuildPng(grey, {Chunk("gAMA", gamma100000), {}, 0}));
  EXPECT_EQ(PixelColor(lighter, 0, 0).green, std::lround(255 * std::pow(128 / 255.0, 1 / 2.2)));
  // A stored 0 counts as 1.0; grey pictures take the table in their palette.
  TPngImage greyLevels{1, 1, 8, Gray, false, {128}};
  TPNGGraphic zero;
  Load(zero, BuildPng(greyLevels, {Chunk("gAMA", {0, 0, 0, 0}), {}, 0}));
  // The grey picture is corrected in its palette and the RGB one in its samples; both ways must
  // give the same 186 for 128.
  EXPECT_EQ(PixelColor(zero, 0, 0).green, PixelColor(lighter, 0, 0).green);
  // The next load on the same graphic starts without the gamma table.
  Load(lighter, BuildPng(grey));
  EXPECT_EQ(PixelColor(lighter, 0, 0).green, 128);
}

TEST(PngReader, GreyAndAlphaTakesTheGammaTableOnce) {
  // Grey 128 and 64 under a gamma of 1.0: one display correction gives
  // 255 × (v / 255)^(1 / 2.2); a second one would give 224 for 128.
  TPngImage greyAlpha{2, 1, 8, GrayAlpha, false, {128, 255, 64, 10}};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(greyAlpha, {Chunk("gAMA", {0, 1, 0x86, 0xA0}), {}, 0}));
  for (int x = 0; x < 2; ++x) {
    // The samples alternate grey and alpha, so the greys are 128 and 64 and the alphas 255 and 10.
    // Corrected once, 64 gives 255 × 0.251^0.4545, which is 136.
    const double value = x == 0 ? 128 : 64;
    const long expected = std::lround(255 * std::pow(value / 255.0, 1 / 2.2));
    EXPECT_NEAR(PixelColor(graphic, x, 0).green, expected, 1) << x;
    EXPECT_EQ(PixelColor(graphic, x, 0).red, PixelColor(graphic, x, 0).blue);
  }
}

TEST(PngReader, PaletteLengthNotAMultipleOfThreeIsRefused) {
  TPngImage image = MakeImage(4, 4, 8, Palette, false, 1);
  // 770 is 256 × 3 + 2, so the remainder is what gets it refused. Too many entries alone are
  // accepted, as the test with 300 shows.
  EXPECT_EQ(LoadError(BuildPng(image, {Chunk("PLTE", std::vector<std::uint8_t>(770, 1)), {}, 0})), InvalidPalette);
  // Grey pictures read a palette and ignore it, but its length is checked all the same.
  TPngImage grey = MakeImage(4, 4, 8, Gray, false, 1);
  EXPECT_EQ(LoadError(BuildPng(grey, {Chunk("PLTE", std::vector<std::uint8_t>(4, 1)), {}, 0})), InvalidPalette);
  TPNGGraphic graphic;
  Load(graphic, BuildPng(grey, {Chunk("PLTE", PaletteData(3, 1)), {}, 0}));
  ExpectPicture(graphic, grey, {});
  // An empty chunk has a CRC over its type alone.
  Load(graphic, BuildPng(grey, {Chunk("PLTE", {}), {}, 0}));
  ExpectPicture(graphic, grey, {});
}

TEST(PngReader, PaletteLongerThan256EntriesKeeps256) {
  TPngImage image = MakeImage(8, 8, 8, Palette, false, 2);
  // 300 entries are 900 bytes, a multiple of 3. An 8-bit index ends at 255, so the 44 entries
  // beyond it cannot be shown and dropping them changes no pixel.
  std::vector<std::uint8_t> palette = PaletteData(300, 4);
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image, {Chunk("PLTE", palette), {}, 0}));
  EXPECT_EQ(graphic.Palette().size(), 256u);
  ExpectPicture(graphic, image, palette);
}

TEST(PngReader, PalettePictureWithoutPaletteStillLoadsItsIndexes) {
  TPngImage image{3, 1, 8, Palette, false, {0, 7, 200}};
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image));
  ASSERT_EQ(graphic.PixelFormat(), TPixelFormat::pf8bit);
  // The raw indexes are compared, not colours, because without a PLTE chunk the file gives them
  // none.
  EXPECT_EQ(graphic.ScanLine(0)[1], 7);
  EXPECT_EQ(graphic.ScanLine(0)[2], 200);
}

TEST(PngReader, InterlacedPicturesOfOneColumnOrOneRow) {
  // Sizes at which some Adam7 passes hold no pixels and so take no bytes in the data, not even
  // filter bytes. One column leaves passes 2, 4 and 6 empty, one row leaves 3, 5 and 7 empty, and
  // a single pixel lies in pass 1 alone. Reading a row for an empty pass would shift everything
  // behind it.
  for (auto [width, height] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}, std::pair{3, 2}}) {
    TPngImage image = MakeImage(width, height, 8, Rgb, true, 8);
    TPNGGraphic graphic;
    Load(graphic, BuildPng(image));
    ExpectPicture(graphic, image, {});
  }
}

TEST(PngReader, TransparentColourOfGreyAndRgbPictures) {
  TPngImage grey = MakeImage(3, 3, 4, Gray, false, 1);
  TPNGGraphic greyGraphic;
  // The chunk holds a 16-bit sample at the picture's own depth. 5 of 15 scales to 5 × 17 = 85, the
  // value expected below.
  Load(greyGraphic, BuildPng(grey, {Chunk("tRNS", {0, 5}), {}, 0}));
  EXPECT_TRUE(greyGraphic.Transparent());
  EXPECT_EQ(greyGraphic.TransparentColor(), RGBToColor(85, 85, 85));
  TPngImage rgb = MakeImage(3, 3, 16, Rgb, false, 1);
  TPNGGraphic rgbGraphic;
  // Three 16-bit samples, red, green, blue: 0xFFFF, 0x1234 and 0, which come down to 255, 0x12 and
  // 0.
  Load(rgbGraphic, BuildPng(rgb, {Chunk("tRNS", {0xFF, 0xFF, 0x12, 0x34, 0, 0}), {}, 0}));
  EXPECT_TRUE(rgbGraphic.Transparent());
  EXPECT_EQ(rgbGraphic.TransparentColor(), RGBToColor(255, 0x12, 0));
  // Palette transparency gives no transparent colour.
  TPngImage palette = MakeImage(3, 3, 8, Palette, false, 1);
  TPNGGraphic paletteGraphic;
  // For a palette picture the tRNS bytes are alpha values of single entries, here 0 for entry 0,
  // and not a colour.
  Load(paletteGraphic, BuildPng(palette, {Chunk("PLTE", PaletteData(256, 1)) + Chunk("tRNS", {0}), {}, 0}));
  EXPECT_FALSE(paletteGraphic.Transparent());
}

TEST(PngReader, ImageDataSplitOverManyChunksAndEmptyOnes) {
  TPngImage image = MakeImage(30, 20, 8, RgbAlpha, true, 6);
  std::vector<std::uint8_t> compressed = Deflate(FilteredScanlines(image));
  std::vector<std::uint8_t> file = BuildPngWithData(image, compressed, {{}, {}, 7});
  // Empty IDAT chunks in the middle and at the end change nothing.
  std::vector<std::uint8_t> empty = Chunk("IDAT", {});
  std::vector<std::uint8_t> iend = Chunk("IEND", {});
  // This insertion near the end comes first, placed by counting back from the end. The one below
  // lies far ahead of it, so neither spoils the other's position.
  file.insert(file.end() - static_cast<std::ptrdiff_t>(iend.size()), empty.begin(), empty.end());
  // 33 is 8 bytes of signature and 25 of IHDR; 19 is 7 data bytes and the 12 bytes of length, type
  // and CRC around them. The empty chunk thus starts at byte 52, on a chunk boundary.
  file.insert(file.begin() + 33 + 19, empty.begin(), empty.end());  // after the first 7-byte IDAT
  TPNGGraphic graphic;
  Load(graphic, file);
  ExpectPicture(graphic, image, {});
}

TEST(PngReader, ImageDataChunkLargerThanOneReadPiece) {
  // Noise does not compress, so this is one IDAT chunk of more than 256 KiB.
  TPngImage image = MakeImage(400, 240, 8, Rgb, false, 12);
  // A shift register with a fixed start value: noise to the compressor, yet the same picture on
  // each run.
  std::uint32_t state = 99;
  for (auto& sample : image.samples) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sample = static_cast<std::uint16_t>(state & 0xFF);
  }
  std::vector<std::uint8_t> compressed = Deflate(FilteredScanlines(image, 0), 1);
  // Guards what the test rests on. The rows take 240 × 1201 = 288240 bytes; if they packed to less
  // than 256 KiB, which is 262144, one read piece could hold the chunk and the test would prove
  // nothing.
  ASSERT_GT(compressed.size(), 270000u);
  std::vector<std::uint8_t> file = BuildPngWithData(image, compressed);
  TPNGGraphic graphic;
  Load(graphic, file);
  ExpectPicture(graphic, image, {});
  // Its CRC is still checked, after the last piece.
  file[file.size() - 12 - 1] ^= 0x01;
  EXPECT_EQ(LoadError(file), CrcError);
}

// --- refusals -----------------------------------------------------------------

struct TRefusalCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::vector<std::uint8_t> file;
  const char* message;
};

std::vector<TRefusalCase> RefusalCases() {
  TPngImage image = MakeImage(6, 5, 8, Rgb, false, 1);
  std::vector<std::uint8_t> data = Deflate(FilteredScanlines(image));
  // Wraps the given header in a chunk with a matching CRC, so the reader gets as far as the field
  // under test and does not stop at a CRC error.
  auto withHeader = [&](std::vector<std::uint8_t> header) {
    return Concat({Chunk("IHDR", header), Chunk("IDAT", data), Chunk("IEND", {})});
  };
  std::vector<std::uint8_t> badSignature = BuildPng(image);
  badSignature[1] = 'p';
  std::vector<std::uint8_t> shortHeader = HeaderData(6, 5, 8, Rgb, 0);
  shortHeader.pop_back();
  std::vector<std::uint8_t> hugeLength = BuildPng(image);
  hugeLength[33] = 0x80;  // length of the first chunk after IHDR: 2^31 and more
  std::vector<std::uint8_t> extraInChunk = data;
  // The zlib stream is complete before this byte, so it is data beyond the end inside the same
  // IDAT chunk.
  extraInChunk.push_back(0);
  TPngImage wider = image;
  // The header now promises rows of 1 + 7 × 3 = 22 bytes, while the data hold five rows of 19, or
  // 95 bytes. That is four rows and 7 bytes, so the stream ends inside the fifth row.
  wider.width += 1;
  std::vector<std::uint8_t> badZlibHeader = data;
  // The low four bits of this byte name the method. They become 9, where zlib writes 8 for
  // deflate.
  badZlibHeader[0] = 0x79;  // a window of 2^15 × 2^8: not a valid zlib header
  std::vector<std::uint8_t> badAdler = data;
  // Damages the Adler-32 at the end of the stream. The pixels inflate correctly, and the file is
  // refused all the same.
  badAdler.back() ^= 0x40;
  return {
      {"signature", badSignature, InvalidFormat},
      {"first_chunk_not_header", Concat({Chunk("IDAT", data), Chunk("IHDR", HeaderData(6, 5, 8, Rgb, 0))}),
       InvalidFormat},
      {"header_too_short", withHeader(shortHeader), InvalidFormat},
      {"width_zero", withHeader(HeaderData(0, 5, 8, Rgb, 0)), InvalidFormat},
      {"height_zero", withHeader(HeaderData(6, 0, 8, Rgb, 0)), InvalidFormat},
      {"width_above_2_31", withHeader(HeaderData(0x80000000u, 5, 8, Rgb, 0)), InvalidFormat},
      {"compression_method", withHeader(HeaderData(6, 5, 8, Rgb, 0, 1)), CompressionNotSupported},
      {"colour_type_5", withHeader(HeaderData(6, 5, 8, 5, 0)), InvalidColorFormat},
      {"palette_of_16_bits", withHeader(HeaderData(6, 5, 16, Palette, 0)), InvalidColorFormat},
      {"rgb_of_4_bits", withHeader(HeaderData(6, 5, 4, Rgb, 0)), InvalidColorFormat},
      {"grey_of_3_bits", withHeader(HeaderData(6, 5, 3, Gray, 0)), InvalidColorFormat},
      {"chunk_length_above_2_31", hugeLength, InvalidFormat},
      {"extra_data_in_the_chunk", BuildPngWithData(image, extraInChunk), ExtraData},
      {"stream_ends_inside_a_row", BuildPngWithData(wider, data), ExtraData},
      {"bad_zlib_header", BuildPngWithData(image, badZlibHeader), CompressionError},
      {"bad_adler_checksum", BuildPngWithData(image, badAdler), CompressionError},
      {"not_deflate_at_all", BuildPngWithData(image, std::vector<std::uint8_t>(40, 0xFF)), CompressionError},
  };
}

class PngRefusal : public testing::TestWithParam<TRefusalCase> {};

TEST_P(PngRefusal, RaisesItsMessage) { EXPECT_EQ(LoadError(GetParam().file), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Files, PngRefusal, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.name); });

TEST(PngReader, OneBitCrcErrorInAnyCheckedChunkIsRefused) {
  TPngImage image = MakeImage(6, 5, 8, Palette, false, 1);
  const std::vector<std::uint8_t> chunks[] = {Chunk("PLTE", PaletteData(256, 2)), Chunk("gAMA", {0, 0, 0xB1, 0x8F}),
                                              Chunk("bKGD", {3}), Chunk("tRNS", {1, 2})};
  std::vector<std::uint8_t> before;
  for (const auto& chunk : chunks) before.insert(before.end(), chunk.begin(), chunk.end());
  const std::vector<std::uint8_t> file = BuildPng(image, {before, {}, 0});
  // The file has to load undamaged first; otherwise an error in the loop below might not come from
  // the flipped bit.
  ASSERT_EQ(LoadError(file), "");
  // The last CRC byte of IHDR, of each chunk before the image data and of IDAT.
  std::vector<std::size_t> crcEnds = {8 + 25 - 1};
  std::size_t offset = 33;
  // offset moves to the end of each chunk, and one less is the last byte of its CRC. PLTE takes 12
  // + 768 = 780 bytes, so the first position is 33 + 780 - 1 = 812.
  for (const auto& chunk : chunks) crcEnds.push_back((offset += chunk.size()) - 1);
  // IEND takes the last 12 bytes of the file, so the byte before them ends the CRC of the image
  // data.
  crcEnds.push_back(file.size() - 12 - 1);
  for (std::size_t position : crcEnds) {
    for (std::uint8_t bit : {0x01, 0x80}) {
      std::vector<std::uint8_t> damaged = file;
      damaged[position] ^= bit;
      EXPECT_EQ(LoadError(damaged), CrcError) << "byte " << position;
    }
  }
  // A flipped data bit is caught the same way.
  std::vector<std::uint8_t> damaged = file;
  // Past the signature and IHDR, then past the length and type of PLTE: the red of its first
  // entry.
  damaged[33 + 8] ^= 0x10;
  EXPECT_EQ(LoadError(damaged), CrcError);
}

TEST(PngReader, TruncatedFilesFailCleanlyAtEveryCut) {
  for (bool interlaced : {false, true}) {
    // With the layout below, the image data lie in chunks of at most 20 bytes, so the cuts also
    // fall between IDAT chunks and inside their lengths, types and CRCs.
    TPngImage image = MakeImage(9, 7, 8, Palette, interlaced, 1);
    const std::vector<std::uint8_t> file =
        BuildPng(image, {Chunk("PLTE", PaletteData(256, 3)) + Chunk("gAMA", {0, 0, 0xB1, 0x8F}), {}, 20});
    // Cuts inside the CRC of IEND still load: its data and CRC are never read.
    for (std::size_t cut = 0; cut + 4 < file.size(); ++cut) {
      TPNGGraphic graphic;
      try {
        Load(graphic, std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        ADD_FAILURE() << "a file cut at " << cut << " loaded";
      } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), StreamReadErrorText);
      } catch (const EInvalidGraphic&) {
        // Refused by a check before the end was reached.
      }
      // Rows decoded before the cut must not stay behind: a graphic that had no picture before a
      // failed load has none after it.
      EXPECT_TRUE(graphic.Empty());
    }
  }
}

TEST(PngReader, ImageDataThatStopsEarlyLoadsTheRowsItHas) {
  TPngImage image = MakeImage(20, 40, 8, Gray, false, 2);
  std::vector<std::uint8_t> raw = FilteredScanlines(image, 0);
  // A stream flushed after ten rows and cut there: the reader raises nothing.
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
  std::vector<std::uint8_t> compressed(raw.size() + 1000);
  stream.next_in = raw.data();
  // Ten rows of one filter byte and 20 pixels, 210 bytes, the number the warning below must name.
  stream.avail_in = 10 * 21;
  stream.next_out = compressed.data();
  stream.avail_out = static_cast<uInt>(compressed.size());
  // A sync flush writes out everything taken in so far but no final block. inflate therefore
  // delivers the 210 bytes and then waits for more, without an error.
  ASSERT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  compressed.resize(compressed.size() - stream.avail_out);
  deflateEnd(&stream);
  TPNGGraphic graphic;
  Load(graphic, BuildPngWithData(image, compressed));
  ASSERT_EQ(graphic.Height(), 40);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelColor(graphic, x, y), ExpectedColor(image, {}, x, y)) << x << "," << y;
  EXPECT_EQ(graphic.Warnings(), std::vector<std::string>{"the image data ends after 210 bytes of filtered rows; the "
                                                         "rows it does not reach are filled"});
  // Image data of which nothing inflates is no picture.
  TPNGGraphic nothing;
  // With at least some rows a short file loads with a warning; with none it is refused, so a
  // caller does not get a picture made of filling alone.
  EXPECT_THROW(Load(nothing, BuildPngWithData(image, {})), EInvalidGraphic);
  EXPECT_TRUE(nothing.Empty());
}

TEST(PngReader, LyingChunkLengthFailsWithoutTakingItsMemory) {
  TPngImage image = MakeImage(6, 5, 8, Rgb, false, 1);
  for (const char* type : {"PLTE", "IDAT", "gAMA", "IHDR"}) {
    std::vector<std::uint8_t> file = Concat({Chunk("IHDR", HeaderData(6, 5, 8, Rgb, 0))});
    // The lying header must itself be the first chunk, so just the signature is kept.
    if (std::string(type) == "IHDR") file.resize(8);
    // 0x7FFFFFF2 is below 2^31, so it passes the length check, and only 64 bytes follow.
    // EReadError shows that the load failed at the end of the stream and not while reserving 2
    // GiB.
    file.insert(file.end(), {0x7F, 0xFF, 0xFF, 0xF2});  // a multiple of 3, as a palette's must be
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), 64, 0);
    TPNGGraphic graphic;
    EXPECT_THROW(Load(graphic, file), EReadError) << type;
  }
}

TEST(PngReader, SizeBeyondTheBitmapMemoryLimitFailsCleanly) {
  TPngImage image = MakeImage(2, 2, 8, Rgb, false, 1);
  std::vector<std::uint8_t> data = Deflate(FilteredScanlines(image));
  // The sizes are valid for a PNG header, so the bitmap's limit has to stop them. At 4 bytes per
  // pixel 100000 × 100000 needs 40 GB. The last pair has a single row, whose length alone is too
  // much.
  for (auto [width, height] : {std::pair{0x7FFFFFFFu, 0x7FFFFFFFu}, std::pair{100000u, 100000u}, std::pair{0x7FFFFFFFu, 1u}}) {
    std::vector<std::uint8_t> file =
        Concat({Chunk("IHDR", HeaderData(width, height, 16, RgbAlpha, 0)), Chunk("IDAT", data), Chunk("IEND", {})});
    TPNGGraphic graphic;
    // Lack of memory has its own exception type, so code that catches just EInvalidGraphic does
    // not see this failure.
    EXPECT_THROW(Load(graphic, file), EOutOfMemory) << width << "x" << height;
    EXPECT_TRUE(graphic.Empty());
  }
}

TEST(PngReader, FileWithoutImageDataGivesAnEmptyBitmap) {
  std::vector<std::uint8_t> file = Concat({Chunk("IHDR", HeaderData(6, 5, 8, Rgb, 0)), Chunk("IEND", {})});
  TPNGGraphic graphic;
  Load(graphic, file);
  // Having no IDAT chunk raises nothing and leaves no picture. An IDAT chunk from which nothing
  // inflates is refused instead.
  EXPECT_TRUE(graphic.Empty());
}

TEST(PngReader, FailedLoadKeepsThePreviousPicture) {
  TPngImage image = MakeImage(4, 3, 8, Rgb, false, 1);
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image));
  std::vector<std::uint8_t> damaged = BuildPng(MakeImage(9, 9, 8, Gray, false, 1));
  // Byte 40 is the last letter of the first chunk type after the header. IDAT becomes IDAU, an
  // unknown critical chunk, so the load fails after a valid header of another size and format has
  // been read.
  damaged[40] ^= 1;
  EXPECT_THROW(Load(graphic, damaged), EInvalidGraphic);
  ExpectPicture(graphic, image, {});
}

// --- through the image loading facade ------------------------------------------

// The rows of a big picture, whose inflating and unfiltering may run on two
// threads, come out as on one: whole, and when the image data stop in the middle
// of a row, where the rest of that row and the rows after it are what the two
// alternating row buffers held (worked out here independently of the reader).
TEST(PngReader, BigPicturesGiveTheRowsOfOneThreadWholeOrCut) {
  const int width = 1100, height = 1400;
  const std::size_t rowBytes = std::size_t(width) * 3 + 1;
  const TPngImage image = MakeImage(width, height, 8, Rgb, false, 4);
  const std::vector<std::uint8_t> raw = FilteredScanlines(image);
  // The second cut falls in row 900, counted from 0: of its 3301 bytes 1234 arrive, and the 499
  // rows after it get nothing.
  for (const std::size_t cut : {raw.size(), 900 * rowBytes + 1234}) {
    SCOPED_TRACE(cut);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 1), Z_OK);
    std::vector<std::uint8_t> compressed(compressBound(uLong(raw.size())));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = uInt(cut);
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    ASSERT_EQ(deflate(&stream, cut == raw.size() ? Z_FINISH : Z_SYNC_FLUSH), cut == raw.size() ? Z_STREAM_END : Z_OK);
    compressed.resize(compressed.size() - stream.avail_out);
    deflateEnd(&stream);
    TPngFile layout;
    layout.idatSize = 65536;
    // The colour given here is a dummy, and wrongRows is not looked at. The watcher serves for
    // counts and order; the pixels are compared at the end of the loop.
    reader_testing::TRecordingWatcher watcher([](int, int) { return reader_testing::TRgb{0, 0, 0}; }, 1 << 30);
    TPNGGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, BuildPngWithData(image, compressed, layout));
    ASSERT_FALSE(watcher.counts.empty());
    // Holds for the cut file too: the rows that were filled count as reported, up to the full
    // height.
    EXPECT_EQ(watcher.counts.back(), height);
    EXPECT_EQ(watcher.outOfOrder, 0);

    // Two buffers that take turns; a row's bytes that did not arrive keep what
    // its buffer held two rows before.
    std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(rowBytes, 0), std::vector<std::uint8_t>(rowBytes, 0)};
    std::size_t position = 0;
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t>& row = buffers[y % 2];
      const std::vector<std::uint8_t>& prior = buffers[(y + 1) % 2];
      // 3301 for a whole row, 1234 for row 900 of the cut file and 0 from there on, since position
      // has then reached cut.
      const std::size_t arrived = std::min(rowBytes, cut - position);
      std::copy(raw.begin() + std::ptrdiff_t(position), raw.begin() + std::ptrdiff_t(position + arrived), row.begin());
      position += arrived;
      // Index 0 is the filter byte. In a row of which nothing arrived it is the one from two rows
      // before, and the filter runs again over bytes already decoded: row 901 starts from the
      // result of row 899.
      for (std::size_t index = 1; index < rowBytes; ++index) {
        // A pixel has three bytes, so indexes 1 to 3 have no left neighbour and count it as 0.
        const int left = index > 3 ? row[index - 3] : 0, up = prior[index];
        const int upperLeft = index > 3 ? prior[index - 3] : 0;
        int predictor = 0;
        switch (row[0]) {
          case 1: predictor = left; break;
          case 2: predictor = up; break;
          case 3: predictor = (left + up) / 2; break;
          case 4: {
            // Paeth's filter takes the neighbour nearest to left + up - upperLeft, with ties going
            // to left, then up. For 10, 20 and 15 the estimate is 15, the distances are 5, 5 and
            // 0, and upperLeft is chosen. The sum can leave 0 to 255, so it is kept in an int.
            const int estimate = left + up - upperLeft;
            const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up);
            const int toUpperLeft = std::abs(estimate - upperLeft);
            predictor = toLeft <= toUp && toLeft <= toUpperLeft ? left : toUp <= toUpperLeft ? up : upperLeft;
            break;
          }
          default: break;
        }
        // Filtered bytes are differences modulo 256, and the cast does that wrapping: 250 + 10
        // gives 4.
        row[index] = std::uint8_t(row[index] + predictor);
      }
      // The bitmap holds blue, green, red from its first byte; the row buffer holds red, green,
      // blue behind its filter byte, hence the offsets of 1 and the swapped order.
      const std::uint8_t* pixels = graphic.ScanLine(y);
      for (int x = 0; x < width; ++x)
        ASSERT_TRUE(pixels[3 * x] == row[1 + 3 * x + 2] && pixels[3 * x + 1] == row[1 + 3 * x + 1] &&
                    pixels[3 * x + 2] == row[1 + 3 * x])
            << x << "," << y;
    }
  }
}

// The last passes of a big interlaced picture are big enough for two threads;
// every pass lands in its columns and rows.
TEST(PngReader, BigInterlacedPictureLoadsWhole) {
  const TPngImage image = MakeImage(2000, 1500, 8, Rgb, true, 6);
  TPngFile layout;
  layout.idatSize = 100000;
  TPNGGraphic graphic;
  Load(graphic, BuildPng(image, layout));
  // Compares a fifth of the pixels. A step of 5 shares no factor with Adam7's 8 columns, so every
  // row is tested at each column position of the block and every pass is reached.
  for (int y = 0; y < 1500; ++y)
    for (int x = y % 7; x < 2000; x += 5) ASSERT_EQ(PixelColor(graphic, x, y), ExpectedColor(image, {}, x, y)) << x << "," << y;
}

// Image data in IDAT chunks of 999 bytes.
TPngFile InChunksOf999() {
  TPngFile layout;
  layout.idatSize = 999;
  return layout;
}

// What a rows watcher must hear of a PNG: rows whose pixels are already final, in
// growing counts up to the height; as they are decoded for a plain picture, all
// at once after the last pass for an interlaced one.
reader_testing::TRecordingWatcher WatcherOf(const TPngImage& image, const std::vector<std::uint8_t>& paletteData = {}) {
  // Both arguments are captured by value because the watcher outlives this call, and the default
  // paletteData is a temporary that ends with it.
  return reader_testing::TRecordingWatcher([image, paletteData](int x, int y) {
    const TRgb color = ExpectedColor(image, paletteData, x, y);
    // png_testing and reader_testing each have their own TRgb, so the colour is passed over by its
    // three parts.
    return reader_testing::TRgb{color.red, color.green, color.blue};
  });
}

TEST(PngRowsWatcher, HearsOfFinalRowsInOrder) {
  struct TWatchCase {
    const char* name;
    int depth, colorType;
    bool interlaced;
  };
  for (const TWatchCase& test : {TWatchCase{"rgb", 8, Rgb, false}, TWatchCase{"rgb 16 bits", 16, Rgb, false},
                                 TWatchCase{"grey 4 bits", 4, Gray, false}, TWatchCase{"rgb interlaced", 8, Rgb, true},
                                 TWatchCase{"rgb and alpha interlaced", 8, RgbAlpha, true}}) {
    SCOPED_TRACE(test.name);
    const TPngImage image = MakeImage(301, 150, test.depth, test.colorType, test.interlaced, 7);
    reader_testing::TRecordingWatcher watcher = WatcherOf(image);
    TPNGGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, BuildPng(image, InChunksOf999()));
    ASSERT_FALSE(watcher.counts.empty());
    EXPECT_EQ(watcher.counts.back(), 150);
    // Interlaced rows are all final only once the last pass is in.
    if (test.interlaced) {
      EXPECT_EQ(watcher.counts.size(), 1u);
    } else {
      // 150 / 16 is 9 in whole numbers. At least nine reports are asked for, so a reader that
      // tells of a plain picture all at once at the end fails here.
      EXPECT_GE(watcher.counts.size(), 150u / 16);
    }
    EXPECT_EQ(watcher.outOfOrder, 0);
    EXPECT_EQ(watcher.wrongRows, 0);
    EXPECT_EQ(watcher.abandoned, 0);
  }
}

// A CRC error in image data late in the file fails the load after rows were
// reported: the watcher hears of the failure once, and every row it was told of
// was final.
TEST(PngRowsWatcher, HearsOnceOfALoadThatFailsPartWay) {
  const TPngImage image = MakeImage(301, 150, 8, Rgb, false, 9);
  std::vector<std::uint8_t> bytes = BuildPng(image, InChunksOf999());
  // Spoils the CRC of the second-last IDAT chunk.
  std::vector<std::size_t> crcOffsets;
  // Steps from chunk to chunk: four bytes of length, highest first, four of type, the data, four
  // of CRC. The data start at at + 8, so the CRC is at at + 8 + length and the next chunk 12 +
  // length further on.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::size_t length = (std::size_t(bytes[at]) << 24) | (std::size_t(bytes[at + 1]) << 16) |
                               (std::size_t(bytes[at + 2]) << 8) | bytes[at + 3];
    if (std::string(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8)) == "IDAT")
      crcOffsets.push_back(at + 8 + length);
    at += 12 + length;
  }
  // Enough chunks that rows have been decoded and reported well before the damaged one is reached.
  ASSERT_GT(crcOffsets.size(), 10u);
  bytes[crcOffsets[crcOffsets.size() - 2]] ^= 1;
  reader_testing::TRecordingWatcher watcher = WatcherOf(image);
  TPNGGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  // This load runs on a graphic inside LoadError and checks the message. The watcher hears of the
  // second load below, so abandoned must be 1 and not 2.
  EXPECT_EQ((reader_testing::LoadError<TPNGGraphic, EInvalidGraphic>(bytes)), CrcError);
  try {
    Load(graphic, bytes);
  } catch (const EInvalidGraphic&) {
  }
  EXPECT_EQ(watcher.abandoned, 1);
  EXPECT_FALSE(watcher.counts.empty());
  // Some rows were reported, but not the full height: the last count must not claim a picture that
  // failed.
  EXPECT_LT(watcher.counts.back(), 150);
  EXPECT_EQ(watcher.wrongRows, 0);
}

// Image data that stops, gives way to another chunk and starts again decodes
// the rows a second time: a watcher already told of rows lets go of them.
TEST(PngRowsWatcher, ImageDataStartingAgainWithdrawsTheRows) {
  const TPngImage image = MakeImage(120, 64, 8, Rgb, false, 11);
  const std::vector<std::uint8_t> rows = FilteredScanlines(image);
  // The first run of IDAT chunks holds 40 rows' worth of bytes, flushed so that
  // they all come out of it; the second the whole picture, decoded anew.
  const std::size_t firstBytes = 40 * (120 * 3 + 1);
  std::vector<std::uint8_t> raw(rows.begin(), rows.begin() + std::ptrdiff_t(firstBytes));
  // One zlib stream carries 40 rows and then all 64 from the top again, so its plain data are 104
  // rows of 361 bytes.
  raw.insert(raw.end(), rows.begin(), rows.end());
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, 6), Z_OK);
  std::vector<std::uint8_t> compressed(compressBound(uLong(raw.size())) + 64);
  stream.next_in = raw.data();
  stream.avail_in = uInt(firstBytes);
  stream.next_out = compressed.data();
  stream.avail_out = uInt(compressed.size());
  // A full flush ends on a byte boundary and forgets the earlier data. The first part therefore
  // gives up all its 40 rows, and the second does not refer back into it.
  ASSERT_EQ(deflate(&stream, Z_FULL_FLUSH), Z_OK);
  const std::size_t split = compressed.size() - stream.avail_out;
  // deflate has moved next_in past the first 14440 bytes, so only the count of the remaining bytes
  // is set.
  stream.avail_in = uInt(raw.size() - firstBytes);
  ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  compressed.resize(compressed.size() - stream.avail_out);
  deflateEnd(&stream);

  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The tEXt chunk between the two IDAT chunks ends the first run of image data; without it they
  // would be read as one stream of rows.
  bytes = bytes + Chunk("IHDR", HeaderData(120, 64, 8, Rgb, 0)) +
          Chunk("IDAT", std::vector<std::uint8_t>(compressed.begin(), compressed.begin() + std::ptrdiff_t(split))) +
          Chunk("tEXt", {'a', 0, 'b'}) +
          Chunk("IDAT", std::vector<std::uint8_t>(compressed.begin() + std::ptrdiff_t(split), compressed.end())) +
          Chunk("IEND", {});
  reader_testing::TRecordingWatcher watcher = WatcherOf(image);
  TPNGGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  Load(graphic, bytes);
  // The load succeeds, and the watcher is still told once to let go, because the rows it had heard
  // of are decoded anew.
  EXPECT_EQ(watcher.abandoned, 1);
  EXPECT_EQ(watcher.counts.back(), 64);
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 120; x += 13) ASSERT_EQ(PixelColor(graphic, x, y), ExpectedColor(image, {}, x, y));
}

TEST(PngLoading, PalettePngArrivesAsAPaletteBitmapUnderAnyExtensionCase) {
  testing_support::TempDir folder;
  TPngImage image = MakeImage(10, 6, 4, Palette, true, 3);
  std::vector<std::uint8_t> palette = PaletteData(16, 8);
  testing_support::WriteFileBytes(folder / "picture.PnG", BuildPng(image, {Chunk("PLTE", palette), {}, 0}));
  TBitmap bitmap;
  GetImageFromFile((folder / "picture.PnG").string(), bitmap);
  // The facade hands the indexes and palette on as they are; a bitmap turned into true colour
  // would fail here even with the right colours.
  EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf4bit);
  ASSERT_EQ(bitmap.Width(), 10);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(PixelColor(bitmap, x, y), ExpectedColor(image, palette, x, y));
}

TEST(PngLoading, TargaContentNamedPngLeavesTheBitmapEmpty) {
  testing_support::TempDir folder;
  // An uncompressed 2 by 2 true-colour Targa file.
  std::vector<std::uint8_t> targa = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  // Two rows of two pixels at three bytes each, so the file is complete as a Targa picture.
  targa.insert(targa.end(), 12, 0x7F);
  testing_support::WriteFileBytes(folder / "photo.PNG", targa);
  TBitmap bitmap;
  // Nothing is raised for content that does not fit the extension. A caller learns of it by asking
  // whether the bitmap is empty.
  GetImageFromFile((folder / "photo.PNG").string(), bitmap);
  EXPECT_TRUE(bitmap.Empty());
}

}  // namespace
