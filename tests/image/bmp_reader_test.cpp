/*
 * Builds Windows bitmap files in memory from TBmpPicture descriptions, has TBmpGraphic read them
 * and checks the pixels, palette, warnings or error that result. Variants Pillow can read are also
 * written to a temporary folder, decoded there once per suite and compared pixel by pixel. The
 * others are checked against indexes worked out by hand, against a second load of the same picture
 * or against scaling done in the test. Further tests follow the reports to a rows watcher and the
 * errors for damaged files. Most loads go through LoadBytes, which lets the reader's exceptions
 * reach the test.
 */
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/bmp_reader.h"
#include "image/bmp_test_support.h"
#include "image/image_messages.h"
#include "image/reader_test_support.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "support/test_support.h"

namespace {

using namespace bmp_testing;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// Adopt is given a copy, so the caller's bytes stay usable for a second load or a longer prefix. A
// failed load leaves by exception, and the tests for bad files catch it around this call.
std::unique_ptr<TBmpGraphic> LoadBytes(const std::vector<std::uint8_t>& bytes) {
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(bytes));
  auto graphic = std::make_unique<TBmpGraphic>();
  graphic->LoadFromStream(stream);
  return graphic;
}

// ---------------------------------------------------------------------------
// Run-length encoders, written independently of the reader, for files Pillow
// can decode (Pillow's own decoder cannot follow delta escapes or odd-length
// RLE4 absolute runs, so these encoders do not emit them).

void EncodeRle8Row(const std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out) {
  // Greedy encoder for one row. The row 5 5 5 7 8 9 9 9 becomes 3 5 for the run, then 0 3 7 8 9 0
  // for three literal pixels with a padding byte, then 2 9 for the two left over, then 0 0 as end
  // of line.
  std::size_t at = 0;
  while (at < row.size()) {
    std::size_t run = 1;
    while (at + run < row.size() && row[at + run] == row[at] && run < 255) ++run;
    // After a zero byte the counts 0, 1 and 2 mean end of line, end of bitmap and delta, so a
    // literal packet needs at least three pixels. With fewer left, even a single pixel has to go
    // out as a run.
    if (run >= 3 || row.size() - at < 3) {
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(row[at]);
      at += run;
      continue;
    }
    // Literal pixels until a run of three starts.
    std::size_t literal = 0;
    // The count has to fit in one byte, hence the limit of 255. The search looks two pixels ahead,
    // so near the end of the row it stops comparing and takes the remaining pixels as literals.
    while (at + literal < row.size() && literal < 255) {
      if (at + literal + 2 < row.size() && row[at + literal] == row[at + literal + 1] &&
          row[at + literal] == row[at + literal + 2])
        break;
      ++literal;
    }
    // A run that starts after one or two literals would leave a count that reads as an escape, so
    // the packet borrows pixels from that run. At least three pixels are left here, because the
    // branch above took the shorter rests.
    if (literal < 3) literal = std::min<std::size_t>(3, row.size() - at);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(literal));
    out.insert(out.end(), row.begin() + at, row.begin() + at + literal);
    // Literal packets are padded to an even number of bytes; the count does not include the
    // padding.
    if (literal % 2) out.push_back(0);
    at += literal;
  }
  out.push_back(0);
  out.push_back(0);
}

// Encodes one row of 4-bit indexes, two to a byte with the left pixel in the high half. The row 3
// 3 3 3 3 1 2 gives 5 0x33 for the run, 2 0x12 for the pair and 0 0 as end of line. Values must
// stay below 16, or they would spill into the neighbouring half.
void EncodeRle4Row(const std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out) {
  std::size_t at = 0;
  while (at < row.size()) {
    std::size_t run = 1;
    while (at + run < row.size() && row[at + run] == row[at] && run < 255) ++run;
    if (run >= 4) {
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(static_cast<std::uint8_t>(row[at] << 4 | row[at]));
      at += run;
      continue;
    }
    // Runs shorter than four are not looked for inside the literal block: its eight pixels are
    // copied as they come, even if a long run starts among them.
    std::size_t left = row.size() - at;
    if (left >= 8) {
      // An even literal of 8 pixels: 4 bytes, already word aligned.
      out.push_back(0);
      out.push_back(8);
      for (std::size_t index = 0; index < 8; index += 2)
        out.push_back(static_cast<std::uint8_t>(row[at + index] << 4 | row[at + index + 1]));
      at += 8;
      continue;
    }
    // One or two pixels as an encoded pair.
    std::size_t count = std::min<std::size_t>(2, left);
    // When a single pixel is left the low half is filler, and the count of 1 keeps a decoder from
    // drawing it.
    std::uint8_t second = count == 2 ? row[at + 1] : 0;
    out.push_back(static_cast<std::uint8_t>(count));
    out.push_back(static_cast<std::uint8_t>(row[at] << 4 | second));
    at += count;
  }
  out.push_back(0);
  out.push_back(0);
}

// Rows with runs and noise, so both encoded and literal packets appear.
std::vector<std::uint32_t> RunnyPixels(int width, int height, std::uint32_t modulus, std::uint32_t seed) {
  // About one draw in four picks a new running value and about one in three puts noise in place of
  // it, so stretches of equal pixels are broken up irregularly. Both kinds of value are taken
  // modulo the palette size, which keeps each index inside the palette.
  TSequence sequence(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  std::uint32_t current = 0;
  for (auto& pixel : pixels) {
    std::uint32_t random = sequence.Next();
    if (random % 4 == 0) current = (random >> 4) % modulus;
    pixel = random % 3 == 0 ? (random >> 8) % modulus : current;
  }
  return pixels;
}

// The pixels come in from the top row down, while run-length files store the bottom row first, so
// the rows are encoded in reverse: with height 9, file row 0 is picture row 8. Indexes are
// narrowed to bytes here, so they must be below 256, or below 16 for four bits.
std::vector<std::uint8_t> EncodeRle(int width, int height, const std::vector<std::uint32_t>& pixels, bool fourBits) {
  std::vector<std::uint8_t> out;
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    int y = height - 1 - fileRow;
    std::vector<std::uint8_t> row(pixels.begin() + static_cast<std::size_t>(y) * width,
                                  pixels.begin() + static_cast<std::size_t>(y + 1) * width);
    if (fourBits)
      EncodeRle4Row(row, out);
    else
      EncodeRle8Row(row, out);
  }
  // The last row's end of line has already moved the position below the picture when this
  // end-of-bitmap mark arrives, so a reader has to accept the mark there.
  out.push_back(0);
  out.push_back(1);
  return out;
}

// ---------------------------------------------------------------------------

struct PillowCase {
  // Serves as the test's name and as the file's name in the temporary folder, so it must be unique
  // and use only characters Google Test allows.
  std::string name;
  TBmpPicture picture;
  // The format expected straight after loading, before the comparison converts a copy to 24 bits.
  TPixelFormat format;
  int paletteSize;     // entries the bitmap must carry; -1 for true colour
  int tolerance;       // Pillow truncates 5- and 6-bit fields; we round
  bool compareAlpha;   // the fourth byte holds the file's alpha
};

// A negative height makes a top-down file: the pixel count and row packing use its absolute value,
// while the header field keeps the sign. The mask limits the values to bits the format defines,
// for example 0x7FFF for 5-5-5. A caller that wants indexed pixels has to add the palette itself.
TBmpPicture Uncompressed(int width, int height, int bitCount, std::uint32_t valueMask, std::uint32_t seed) {
  TBmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bitCount = bitCount;
  TSequence sequence(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * std::abs(height));
  // The second draw is shifted up so that the upper half of a 32-bit pixel varies too.
  for (auto& pixel : pixels) pixel = (sequence.Next() ^ (sequence.Next() << 16)) & valueMask;
  picture.data = PackRows(width, std::abs(height), bitCount, pixels, height < 0);
  return picture;
}

// This list is built more than once: for the test parameters and again when the suite writes its
// files. The fixed seeds have to give the same pictures each time, because the tests look up a
// file by the name of its parameter and compare its palette with the parameter's.
std::vector<PillowCase> PillowCases() {
  std::vector<PillowCase> cases;
  {
    // Thirteen pixels of one bit fill a byte and five bits of the next, so this case covers both a
    // partly used byte and the padding of the row to four bytes.
    TBmpPicture picture = Uncompressed(13, 7, 1, 1, 11);
    picture.palette = RandomPalette(2, 1);
    cases.push_back({"Palette1", picture, TPixelFormat::pf1bit, 2, 0, false});
  }
  {
    TBmpPicture picture = Uncompressed(9, 5, 4, 15, 12);
    picture.palette = RandomPalette(16, 2);
    cases.push_back({"Palette4", picture, TPixelFormat::pf4bit, 16, 0, false});
  }
  {
    TBmpPicture picture = Uncompressed(31, 6, 8, 255, 13);
    picture.palette = RandomPalette(256, 3);
    cases.push_back({"Palette8", picture, TPixelFormat::pf8bit, 256, 0, false});
  }
  {
    // The mask 15 keeps the indexes inside the 20 colours that are stored.
    TBmpPicture picture = Uncompressed(5, 4, 8, 15, 14);
    picture.palette = RandomPalette(20, 4);
    picture.colorsUsed = 20;
    cases.push_back({"Palette8Short", picture, TPixelFormat::pf8bit, 20, 0, false});
  }
  {
    TBmpPicture picture = Uncompressed(6, -5, 8, 255, 15);
    picture.palette = RandomPalette(256, 5);
    cases.push_back({"Palette8TopDown", picture, TPixelFormat::pf8bit, 256, 0, false});
  }
  // Without masks, 16-bit pixels are 5-5-5 with the top bit unused, which the mask 0x7FFF leaves
  // clear.
  cases.push_back({"Rgb16", Uncompressed(7, 3, 16, 0x7FFF, 16), TPixelFormat::pf15bit, -1, 1, false});
  {
    TBmpPicture picture = Uncompressed(7, 4, 16, 0xFFFF, 17);
    picture.compression = BitFields;
    picture.masks = {0xF800, 0x07E0, 0x001F, 0};
    // Green has six bits here, which is why the expected format is pf16bit and not pf15bit. The
    // three masks follow the header as separate values.
    picture.masksAfterHeader = 3;
    cases.push_back({"BitFields565", picture, TPixelFormat::pf16bit, -1, 1, false});
  }
  {
    TBmpPicture picture = Uncompressed(6, 3, 16, 0x7FFF, 18);
    picture.compression = BitFields;
    // A header of 124 bytes has room for the masks itself, so masksAfterHeader stays unset, unlike
    // in the case above.
    picture.headerSize = 124;
    picture.masks = {0x7C00, 0x03E0, 0x001F, 0};
    cases.push_back({"V5BitFields555", picture, TPixelFormat::pf15bit, -1, 1, false});
  }
  cases.push_back({"Rgb24", Uncompressed(5, 4, 24, 0xFFFFFF, 19), TPixelFormat::pf24bit, -1, 0, false});
  cases.push_back({"Rgb24TopDown", Uncompressed(5, -4, 24, 0xFFFFFF, 20), TPixelFormat::pf24bit, -1, 0, false});
  // The fourth byte of these pixels is random and has no alpha mask to give it a meaning, so alpha
  // is not compared.
  cases.push_back({"Rgb32", Uncompressed(4, 3, 32, 0xFFFFFFFF, 21), TPixelFormat::pf32bit, -1, 0, false});
  {
    TBmpPicture picture = Uncompressed(4, 3, 32, 0xFFFFFFFF, 22);
    picture.compression = BitFields;
    picture.headerSize = 124;
    // The alpha mask makes the fourth byte count, so this is the one case that compares it.
    picture.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    cases.push_back({"V5Argb32", picture, TPixelFormat::pf32bit, -1, 0, true});
  }
  {
    TBmpPicture picture = Uncompressed(5, 3, 24, 0xFFFFFF, 23);
    picture.headerSize = 108;
    cases.push_back({"V4Rgb24", picture, TPixelFormat::pf24bit, -1, 0, false});
  }
  {
    TBmpPicture picture = Uncompressed(7, 3, 8, 255, 24);
    // The 12-byte header is the oldest form; its palette entries have three bytes instead of four.
    picture.headerSize = 12;
    picture.palette = RandomPalette(256, 6);
    cases.push_back({"Core8", picture, TPixelFormat::pf8bit, 256, 0, false});
  }
  {
    TBmpPicture picture = Uncompressed(3, 5, 24, 0xFFFFFF, 25);
    picture.headerSize = 12;
    cases.push_back({"Core24", picture, TPixelFormat::pf24bit, -1, 0, false});
  }
  {
    TBmpPicture picture;
    picture.width = 40;
    picture.height = 9;
    picture.bitCount = 8;
    picture.compression = Rle8;
    picture.palette = RandomPalette(256, 7);
    picture.data = EncodeRle(40, 9, RunnyPixels(40, 9, 256, 26), false);
    cases.push_back({"Rle8", picture, TPixelFormat::pf8bit, 256, 0, false});
  }
  {
    // The odd width leaves a single pixel over in some packet of each row, which exercises the
    // half-used byte at the end.
    TBmpPicture picture;
    picture.width = 37;
    picture.height = 8;
    picture.bitCount = 4;
    picture.compression = Rle4;
    picture.palette = RandomPalette(16, 8);
    picture.data = EncodeRle(37, 8, RunnyPixels(37, 8, 16, 27), true);
    cases.push_back({"Rle4", picture, TPixelFormat::pf4bit, 16, 0, false});
  }
  return cases;
}

// Shares one temporary folder and one map of Pillow's results among the tests of a suite, so that
// Pillow is called once for all files. The members are static because the suite set-up runs before
// a fixture object exists. The map is keyed by full path, so a test has to build the path just as
// the set-up did.
class BmpAgainstPillow : public testing::TestWithParam<PillowCase> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    std::vector<std::filesystem::path> files;
    for (const PillowCase& item : PillowCases()) {
      files.push_back(folder_->path() / (item.name + ".bmp"));
      WriteFileBytes(files.back(), BuildBmp(item.picture));
    }
    // A copy, because the reference decode writes beside the file it reads.
    std::filesystem::copy_file(std::filesystem::path(TAVRUNE_SOURCE_DIR) / "samples" / "sample.bmp",
                               folder_->path() / "sample.bmp");
    files.push_back(folder_->path() / "sample.bmp");
    // The decode comes last, once each file has been written; a file added to the folder later
    // would have no entry in the map.
    pillow_ = new std::map<std::string, TPillowImage>(DecodeWithPillow(files));
  }
  static void TearDownTestSuite() {
    delete pillow_;
    delete folder_;
  }

  // Compares a loaded bitmap with Pillow's picture of the same file. The comparison works on a
  // 24-bit copy, so indexed and 16-bit pictures go through the same loop and the loaded bitmap
  // keeps its format. It stops at the first differing pixel, but the calling test goes on, since
  // an ASSERT only leaves the function it stands in.
  static void ExpectSamePixels(const std::filesystem::path& file, const TBitmap& loaded, int tolerance,
                               bool compareAlpha) {
    const TPillowImage& reference = (*pillow_)[file.string()];
    ASSERT_TRUE(reference.ok) << "Pillow: " << reference.error;
    ASSERT_EQ(loaded.Width(), reference.width);
    ASSERT_EQ(loaded.Height(), reference.height);
    TBitmap converted;
    converted.Assign(loaded);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x) {
        // Pillow's picture is one block of four bytes per pixel, without row padding.
        const std::uint8_t* expected = &reference.rgba[(static_cast<std::size_t>(y) * reference.width + x) * 4];
        const std::uint8_t* actual = converted.ScanLine(y) + 3 * x;
        // Bitmap rows hold blue, green, red and Pillow's hold red, green, blue: channel 0 is
        // compared with byte 2, channel 2 with byte 0.
        for (int channel = 0; channel < 3; ++channel)
          ASSERT_NEAR(actual[2 - channel], expected[channel], tolerance)
              << "pixel " << x << "," << y << " channel " << channel;
        if (compareAlpha) {
          // Alpha is read from the loaded bitmap, because the 24-bit copy has no fourth byte. This
          // needs a bitmap of 32 bits per pixel.
          ASSERT_EQ(loaded.ScanLine(y)[4 * x + 3], expected[3]) << "alpha " << x << "," << y;
        }
      }
  }

  static TempDir* folder_;
  static std::map<std::string, TPillowImage>* pillow_;
};

TempDir* BmpAgainstPillow::folder_ = nullptr;
std::map<std::string, TPillowImage>* BmpAgainstPillow::pillow_ = nullptr;

TEST_P(BmpAgainstPillow, DecodesTheSamePixels) {
  const PillowCase& item = GetParam();
  std::filesystem::path file = folder_->path() / (item.name + ".bmp");
  TBmpGraphic graphic;
  graphic.LoadFromFile(file.string());
  EXPECT_EQ(graphic.PixelFormat(), item.format);
  // True-colour cases carry -1 and skip this. Comparing the last entry shows that the palette was
  // read to its end and with the right entry size, since a wrong step would shift it furthest.
  if (item.paletteSize >= 0) {
    ASSERT_EQ(static_cast<int>(graphic.Palette().size()), item.paletteSize);
    EXPECT_EQ(graphic.Palette().back().red, item.picture.palette.back().red);
  }
  ExpectSamePixels(file, graphic, item.tolerance, item.compareAlpha);
}

// Every shorter prefix of a valid file fails with one of the reader's errors
// (or loads, when only the last row's padding or trailing commands are cut).
TEST_P(BmpAgainstPillow, TruncatedCopiesFailCleanly) {
  std::vector<std::uint8_t> bytes = BuildBmp(GetParam().picture);
  // The 14 bytes are the file header: the limit is byte 54 with a 40-byte header and byte 26 with
  // a 12-byte one. A cut before it must be refused, while a cut behind it may load, as a
  // run-length picture that ends early does.
  std::size_t headerEnd = 14 + GetParam().picture.headerSize;
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    try {
      LoadBytes(prefix);
      EXPECT_GE(length, headerEnd) << "header cut at " << length << " was accepted";
    } catch (const EInvalidGraphic&) {
    } catch (const EReadError&) {
    } catch (const std::exception& error) {
      ADD_FAILURE() << "length " << length << ": unexpected " << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpAgainstPillow, testing::ValuesIn(PillowCases()),
                         [](const testing::TestParamInfo<PillowCase>& info) { return info.param.name; });

// Google Test counts this plain test and the parameterised ones as two suites, so the set-up and
// tear-down pair runs for each and the static pointers are filled anew. GetParam must not be
// called here, as a plain test has no parameter.
TEST_F(BmpAgainstPillow, SampleFileMatches) {
  std::filesystem::path file = folder_->path() / "sample.bmp";
  TBmpGraphic graphic;
  graphic.LoadFromFile(file.string());
  EXPECT_EQ(graphic.Width(), 320);
  EXPECT_EQ(graphic.Height(), 240);
  EXPECT_EQ(graphic.PixelFormat(), TPixelFormat::pf24bit);
  ExpectSamePixels(file, graphic, 0, false);
}

// ---------------------------------------------------------------------------
// Cases Pillow does not read, with the pixels worked out by hand.

std::vector<std::uint8_t> Indexes(const TBitmap& bitmap, int y) {
  // Reads one row as one index per pixel. Formats other than pf8bit are taken as two pixels per
  // byte with the left one in the high half: 0x12 gives 1, then 2.
  std::vector<std::uint8_t> indexes;
  for (int x = 0; x < bitmap.Width(); ++x) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    indexes.push_back(bitmap.PixelFormat() == TPixelFormat::pf8bit ? row[x]
                                                                    : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4));
  }
  return indexes;
}

// The first two packets fill the bottom row, row 2. The end of line moves to column 0 of row 1 and
// the delta from there to column 2 of row 0, where the run of nine has room for four pixels.
// Places that were jumped over keep index 0: all of row 1 and the first two columns of row 0.
TEST(BmpReader, Rle8DeltaAbsoluteAndClippedRuns) {
  TBmpPicture picture;
  picture.width = 6;
  picture.height = 3;
  picture.bitCount = 8;
  picture.compression = Rle8;
  picture.palette = RandomPalette(256, 9);
  picture.data = {
      3, 7,              // bottom row: 7 7 7
      0, 3, 1, 2, 3, 0,  // absolute 1 2 3, padded
      0, 0,              // end of line
      0, 2, 2, 1,        // delta: two right, one up (to the top row)
      9, 5,              // 5 5 5 5, then five pixels past the edge, dropped
      0, 1,              // end of bitmap
  };
  auto bitmap = LoadBytes(BuildBmp(picture));
  EXPECT_EQ(Indexes(*bitmap, 2), (std::vector<std::uint8_t>{7, 7, 7, 1, 2, 3}));
  EXPECT_EQ(Indexes(*bitmap, 1), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Indexes(*bitmap, 0), (std::vector<std::uint8_t>{0, 0, 5, 5, 5, 5}));
}

// The padding of a literal packet depends on its bytes, not its pixels: three pixels take two
// bytes and need none, five take three bytes and need one. The unused low half of the last byte
// must not be drawn. Both rows are complete when the data end, so the missing mark is no error.
TEST(BmpReader, Rle4OddAbsoluteRunsAndMissingEndMark) {
  TBmpPicture picture;
  picture.width = 5;
  picture.height = 2;
  picture.bitCount = 4;
  picture.compression = Rle4;
  picture.palette = RandomPalette(16, 10);
  picture.data = {
      0, 3, 0x12, 0x30,  // absolute 1 2 3: two bytes, already aligned
      2, 0xAB,           // A B
      0, 0,              // end of line
      0, 5, 0xCD, 0xEF, 0x90, 0x00,  // absolute C D E F 9: three bytes plus one of padding
      0, 0,              // end of line after the last row, no end-of-bitmap mark
  };
  auto bitmap = LoadBytes(BuildBmp(picture));
  EXPECT_EQ(Indexes(*bitmap, 1), (std::vector<std::uint8_t>{1, 2, 3, 0xA, 0xB}));
  EXPECT_EQ(Indexes(*bitmap, 0), (std::vector<std::uint8_t>{0xC, 0xD, 0xE, 0xF, 9}));
}

TEST(BmpReader, UnusualMasksBecomeTrueColour) {
  TBmpPicture argb;
  argb.width = 2;
  argb.height = 1;
  argb.bitCount = 16;
  argb.compression = AlphaBitFields;
  argb.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
  argb.masksAfterHeader = 4;
  argb.data = {0x0C, 0xF8, 0x5A, 0x00};  // 0xF80C: a 15, r 8, g 0, b 12; 0x005A: g 5, b 10
  auto bitmap = LoadBytes(BuildBmp(argb));
  ASSERT_EQ(bitmap->PixelFormat(), TPixelFormat::pf32bit);
  const std::uint8_t* row = bitmap->ScanLine(0);
  // A 4-bit field grows by 255 / 15 = 17: blue 12 gives 204, red 8 gives 136, alpha 15 gives 255,
  // and in the second pixel blue 10 gives 170 and green 5 gives 85. The bytes stand in the order
  // blue, green, red, alpha.
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 8), (std::vector<std::uint8_t>{204, 0, 136, 255, 170, 85, 0, 0}));

  TBmpPicture deep;
  deep.width = 1;
  deep.height = 1;
  deep.bitCount = 32;
  deep.compression = BitFields;
  // A header of 56 bytes contains all four masks, so none follow it. The alpha mask is zero, and
  // so the picture loads with 24 bits.
  deep.headerSize = 56;
  deep.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
  deep.data = {0x07, 0x00, 0xF8, 0x3F};  // red 0x3FF, green 0x200, blue 0x007
  bitmap = LoadBytes(BuildBmp(deep));
  ASSERT_EQ(bitmap->PixelFormat(), TPixelFormat::pf24bit);
  // 7 x 255 / 1023 is 1.74: 2, not the 1 that dropping the low bits gives.
  EXPECT_EQ(bitmap->ScanLine(0)[0], 2);
  // 512 x 255 / 1023 is 127.6 and rounds up.
  EXPECT_EQ(bitmap->ScanLine(0)[1], 128);
  EXPECT_EQ(bitmap->ScanLine(0)[2], 255);
}

// Any contiguous mask of up to 16 bits a channel, in 16 and 32-bit pixels: each
// field scaled to 8 bits as value x 255 / largest value, rounded; an alpha mask
// gives the fourth byte, as with the masks of 8 bits.
TEST(BmpReader, EveryMaskWidthScalesToEightBits) {
  struct TMaskCase {
    const char* name;
    int bitCount;
    std::array<std::uint32_t, 4> masks;  // red, green, blue, alpha
  };
  const std::vector<TMaskCase> cases = {
      {"2-3-1 in 16 bits", 16, {0x0030, 0x000E, 0x0001, 0}},
      {"4-4-4-4 in 16 bits", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"1-5-5-5 alpha on top", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"5-5-5-1 alpha at the bottom", 16, {0xF800, 0x07C0, 0x003E, 0x0001}},
      {"6-5-5 in 16 bits", 16, {0xFC00, 0x03E0, 0x001F, 0}},
      {"16 bits of grey in blue", 16, {0, 0, 0xFFFF, 0}},
      {"10-10-10-2", 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
      {"11-11-10", 32, {0x000007FF, 0x003FF800, 0xFFC00000, 0}},
      {"16-16 in 32 bits", 32, {0xFFFF0000, 0x0000FFFF, 0, 0}},
      {"12-12-8", 32, {0xFFF00000, 0x000FFF00, 0x000000FF, 0}},
      {"8-8-8 in the high bytes", 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}},
  };
  // Works out the expected byte apart from the reader. For mask 0x0030 and pixel 0x0020 the shift
  // is 4, the largest value 3 and the field 2, which gives 170. A zero mask has to return first,
  // because the search for its lowest set bit would never end. The bits of a mask must be
  // contiguous for the largest value to be right.
  auto scaled = [](std::uint32_t pixel, std::uint32_t mask) -> int {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint64_t largest = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    return int(std::llround(double(value) * 255.0 / double(largest)));
  };
  for (const TMaskCase& test : cases) {
    SCOPED_TRACE(test.name);
    TBmpPicture picture;
    picture.width = 7;
    picture.height = 3;
    picture.bitCount = test.bitCount;
    // The alpha mask is a fourth value after the header and has its own compression code; the
    // other cases store three masks.
    picture.compression = test.masks[3] != 0 ? AlphaBitFields : BitFields;
    picture.masks = test.masks;
    picture.masksAfterHeader = test.masks[3] != 0 ? 4 : 3;
    // The lowest, the highest and assorted values of every field.
    TSequence sequence(7);
    std::vector<std::uint32_t> pixels(21);
    for (auto& pixel : pixels) pixel = sequence.Next() ^ (sequence.Next() << 16);
    // All bits clear and all bits set give 0 and 255 for each channel that has a mask, so both
    // ends of the scale are checked.
    pixels[0] = 0;
    pixels[1] = 0xFFFFFFFF;
    if (test.bitCount == 16)
      for (auto& pixel : pixels) pixel &= 0xFFFF;
    picture.data = PackRows(7, 3, test.bitCount, pixels, false);
    auto bitmap = LoadBytes(BuildBmp(picture));
    const bool alpha = test.masks[3] != 0;
    // Checked with ASSERT because the step between pixels follows from the format: with the wrong
    // one, the loop would read the wrong bytes.
    ASSERT_EQ(bitmap->PixelFormat(), alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    const int step = alpha ? 4 : 3;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        const std::uint32_t pixel = pixels[std::size_t(y) * 7 + std::size_t(x)];
        const std::uint8_t* at = bitmap->ScanLine(y) + step * x;
        EXPECT_EQ(at[2], scaled(pixel, test.masks[0])) << x << "," << y;
        EXPECT_EQ(at[1], scaled(pixel, test.masks[1])) << x << "," << y;
        EXPECT_EQ(at[0], scaled(pixel, test.masks[2])) << x << "," << y;
        if (alpha) {
          EXPECT_EQ(at[3], scaled(pixel, test.masks[3])) << x << "," << y;
        }
      }
  }
}

// Pixel data start where the file header's offset says, also when other bytes
// lie between the palette (or masks) and the pixels; an offset past the end of
// the file leaves no pixels to read and is refused.
TEST(BmpReader, PixelDataStartAtTheHeadersOffset) {
  // One picture for each layout of the pixel data: indexes, plain true colour, masked fields and
  // run-length packets. Each has its own bytes between header and pixels, or none.
  TBmpPicture palette8 = Uncompressed(5, 3, 8, 0xFF, 40);
  palette8.palette = RandomPalette(256, 41);
  TBmpPicture rgb24 = Uncompressed(5, 3, 24, 0xFFFFFF, 42);
  TBmpPicture masked = Uncompressed(5, 3, 16, 0xFFFF, 43);
  masked.compression = BitFields;
  masked.masks = {0x0030, 0x000E, 0x0001, 0};
  masked.masksAfterHeader = 3;
  TBmpPicture rle;
  rle.width = 4;
  rle.height = 2;
  rle.bitCount = 8;
  rle.compression = Rle8;
  rle.palette = RandomPalette(4, 1);
  rle.data = {4, 1, 0, 0, 4, 2, 0, 1};
  for (const TBmpPicture* picture : {&palette8, &rgb24, &masked, &rle}) {
    const std::vector<std::uint8_t> plain = BuildBmp(*picture);
    // The pixel data are the last part of the file, so the file size less their size gives the
    // place where they start without a gap.
    const std::uint32_t start = std::uint32_t(plain.size() - picture->data.size());
    // The gaps include odd sizes, so the pixels also start at places that are not a multiple of
    // two or four.
    for (std::uint32_t gap : {1u, 2u, 37u, 1000u}) {
      TBmpPicture moved = *picture;
      moved.dataOffset = start + gap;
      std::vector<std::uint8_t> bytes = BuildBmp(moved);
      // Bytes that are not pixels, which a reader starting after the palette takes.
      std::fill(bytes.begin() + start, bytes.begin() + start + gap, 0xA5);
      auto expected = LoadBytes(plain);
      auto loaded = LoadBytes(bytes);
      ASSERT_EQ(loaded->Height(), expected->Height());
      for (int y = 0; y < expected->Height(); ++y)
        EXPECT_EQ(std::memcmp(loaded->ScanLine(y), expected->ScanLine(y), expected->RowBytes()), 0)
            << picture->bitCount << " bits, gap " << gap << ", row " << y;
    }
    TBmpPicture outside = *picture;
    outside.dataOffset = start;
    std::vector<std::uint8_t> bytes = BuildBmp(outside);
    const std::uint32_t pastEnd = std::uint32_t(bytes.size()) + 10;
    // The file header keeps the offset in bytes 10 to 13, lowest byte first. It is overwritten in
    // the finished file, because the value depends on the file's length.
    for (int byte = 0; byte < 4; ++byte) bytes[10 + std::size_t(byte)] = std::uint8_t(pastEnd >> (8 * byte));
    EXPECT_THROW(LoadBytes(bytes), EReadError) << picture->bitCount;
  }
}

// An offset right after the headers of a palette picture points into its own
// palette: the palette is read whole and the pixels from right after it.
TEST(BmpReader, OffsetIntoItsOwnPaletteReadsThePaletteWhole) {
  for (std::uint32_t stated : {252u, 0u}) {
    TBmpPicture picture = Uncompressed(5, 3, 8, 0xFF, 44);
    // A stated count of 0 stands for the full 256 colours of 8-bit pixels, so the palette has to
    // be built with 256 entries while the header keeps the 0.
    picture.palette = RandomPalette(stated == 0 ? 256 : stated, 45);
    picture.colorsUsed = stated;
    const std::vector<std::uint8_t> plain = BuildBmp(picture);
    // 54 is the 14 bytes of the file header and the 40 of the info header, so the offset points at
    // the first palette entry. The file with the right offset was built before this change and
    // serves as the expected picture.
    picture.dataOffset = 54;
    const auto expected = LoadBytes(plain);
    const auto loaded = LoadBytes(BuildBmp(picture));
    ASSERT_EQ(loaded->Palette().size(), expected->Palette().size()) << stated;
    for (std::size_t index = 0; index < expected->Palette().size(); ++index) {
      const TPaletteEntry& got = loaded->Palette()[index];
      const TPaletteEntry& want = expected->Palette()[index];
      EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << index;
    }
    for (int y = 0; y < expected->Height(); ++y)
      EXPECT_EQ(std::memcmp(loaded->ScanLine(y), expected->ScanLine(y), expected->RowBytes()), 0) << stated << " " << y;
    // With four bytes per entry the pixels begin at byte 1062 after 252 colours and at byte 1078
    // after 256.
    const std::size_t paletteEnd = 54 + picture.palette.size() * 4;
    EXPECT_EQ(loaded->Warnings(), std::vector<std::string>{"the pixel data offset 54 points into the palette of " +
                                                           std::to_string(picture.palette.size()) +
                                                           " colours; the pixels are read from byte " +
                                                           std::to_string(paletteEnd)});
    EXPECT_TRUE(expected->Warnings().empty());
  }
}

// Run-length data that end before the picture does leave the rows they do not
// reach at index 0 and say so; rows are counted from the top.
TEST(BmpReader, RunLengthDataEndingEarlyFillTheRestAndSaySo) {
  struct TCase {
    const char* name;
    int bitCount;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> bottomRow;  // indexes of the bottom row after loading
    const char* rows;                     // the rows the warning names as filled
  };
  // Rows are filled from the bottom, so row 1 comes first. In the first case 4 1 completes it and
  // 0 0 moves up; the run 2 2 then covers only half of row 0, which still counts as filled. In the
  // others row 1 itself is unfinished, so the warning names rows 0 to 1. A packet whose bytes are
  // cut off draws nothing: the literal run of four with two bytes left keeps its places at 0.
  const TCase cases[] = {
      {"cut after the first row", 8, {4, 1, 0, 0, 2, 2}, {1, 1, 1, 1}, "rows 0 to 0 of 2 filled"},
      {"cut inside the first row", 8, {2, 3, 4}, {3, 3, 0, 0}, "rows 0 to 1 of 2 filled"},
      {"absolute run cut", 8, {2, 3, 0, 4, 1, 2}, {3, 3, 0, 0}, "rows 0 to 1 of 2 filled"},
      {"delta cut", 8, {1, 3, 0, 2, 1}, {3, 0, 0, 0}, "rows 0 to 1 of 2 filled"},
      {"four bits cut", 4, {3, 0x12, 0}, {1, 2, 1, 0}, "rows 0 to 1 of 2 filled"},
  };
  for (const TCase& item : cases) {
    TBmpPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.bitCount = item.bitCount;
    picture.compression = item.bitCount == 8 ? Rle8 : Rle4;
    picture.palette = RandomPalette(16, 3);
    picture.data = item.data;
    const std::vector<std::uint8_t> bytes = BuildBmp(picture);
    const auto loaded = LoadBytes(bytes);
    ASSERT_EQ(loaded->Height(), 2) << item.name;
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* bottom = loaded->ScanLine(1);
      // Eight-bit rows hold an index per byte; four-bit rows hold two, the even column in the high
      // half.
      const int index = item.bitCount == 8 ? bottom[x] : (x & 1) ? bottom[x / 2] & 0x0F : bottom[x / 2] >> 4;
      EXPECT_EQ(index, item.bottomRow[std::size_t(x)]) << item.name << " x " << x;
    }
    // Comparing the whole list shows that there is exactly one warning. The run-length data are
    // the last part of the file, so they end at the file's size.
    EXPECT_EQ(loaded->Warnings(), std::vector<std::string>{std::string(item.rows) +
                                                           ": the run-length data ends at byte " +
                                                           std::to_string(bytes.size())})
        << item.name;
  }
}

TEST(BmpReader, OnePixelWideAndStreamOffsetsLoad) {
  // One pixel of three bytes still takes four in the file, so a reader that forgot the padding
  // would drift by a byte per row.
  auto tall = LoadBytes(BuildBmp(Uncompressed(1, 300, 24, 0xFFFFFF, 30)));
  EXPECT_EQ(tall->Width(), 1);
  EXPECT_EQ(tall->Height(), 300);
  // Offsets in the file count from its first byte, wherever the stream starts.
  std::vector<std::uint8_t> bytes(5, 0xEE);
  std::vector<std::uint8_t> file = BuildBmp(Uncompressed(3, 2, 24, 0xFFFFFF, 31));
  bytes.insert(bytes.end(), file.begin(), file.end());
  TMemoryStream stream;
  stream.Adopt(std::move(bytes));
  stream.SetPosition(5);
  TBmpGraphic graphic;
  graphic.LoadFromStream(stream);
  auto direct = LoadBytes(file);
  // Nine bytes are the three pixels of the row; its padding is not compared.
  EXPECT_EQ(std::memcmp(graphic.ScanLine(1), direct->ScanLine(1), 9), 0);
}

TEST(BmpReader, FailedLoadKeepsThePreviousPicture) {
  std::vector<std::uint8_t> good = BuildBmp(Uncompressed(4, 4, 24, 0xFFFFFF, 32));
  TMemoryStream stream;
  stream.Adopt(std::vector<std::uint8_t>(good));
  TBmpGraphic graphic;
  graphic.LoadFromStream(stream);
  std::uint8_t before = graphic.ScanLine(3)[5];
  std::vector<std::uint8_t> bad = good;
  // The pixel data are 4 rows of 12 bytes. Of these 48 bytes 28 remain, so the headers are still
  // good and the load fails over the pixels.
  bad.resize(bad.size() - 20);
  stream.Adopt(std::move(bad));
  EXPECT_THROW(graphic.LoadFromStream(stream), EReadError);
  EXPECT_EQ(graphic.Width(), 4);
  EXPECT_EQ(graphic.ScanLine(3)[5], before);
}

// A rows watcher hears of rows from the top whose pixels are already final, in
// growing counts up to the height: a bottom-up file is read from its last row
// back (in blocks), a run-length one reports once it is complete.
std::uint8_t Shade(int x, int y, int channel) { return static_cast<std::uint8_t>(x * (3 + channel) + y * (5 - channel) + x * y / 64); }

// Four files are loaded with a recording watcher, which works out each pixel's expected colour
// from Shade and counts rows that differ or arrive out of order. A bottom-up file has the
// picture's top row at its end, so its reader can start reporting only by taking the file from the
// back.
TEST(BmpRowsWatcher, HearsOfFinalRowsFromTheTop) {
  struct TWatchCase {
    const char* name;
    int width, height, bitCount;
    bool runLength;
    // The least number of reports that still shows rows arriving step by step. 1000 rows in blocks
    // of 498 need 3 blocks; for the top-down file 1000 / 16 asks for at least 62 reports.
    std::size_t fewestReports;
  };
  // 24-bit rows of 2104 bytes: a bottom-up file is read in blocks of 498 rows.
  for (const TWatchCase& test : {TWatchCase{"24 bits bottom-up", 701, 1000, 24, false, 3},
                                 TWatchCase{"24 bits top-down", 701, -1000, 24, false, 1000 / 16},
                                 TWatchCase{"8 bits bottom-up", 203, 97, 8, false, 1},
                                 TWatchCase{"run-length 8 bits", 203, 97, 8, true, 1}}) {
    SCOPED_TRACE(test.name);
    const int height = std::abs(test.height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(test.width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < test.width; ++x)
        pixels[static_cast<std::size_t>(y) * test.width + x] =
            test.bitCount == 8 ? Shade(x, y, 0) : Shade(x, y, 0) | Shade(x, y, 1) << 8 | Shade(x, y, 2) << 16;
    TBmpPicture picture;
    picture.width = test.width;
    picture.height = test.height;
    picture.bitCount = test.bitCount;
    // The palette maps each index to the grey of the same level, so an index can be compared
    // directly as a colour.
    if (test.bitCount == 8)
      for (int index = 0; index < 256; ++index)
        picture.palette.push_back({static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index),
                                   static_cast<std::uint8_t>(index)});
    if (test.runLength) {
      picture.compression = Rle8;
      picture.data = EncodeRle(test.width, height, pixels, false);
    } else {
      picture.data = PackRows(test.width, height, test.bitCount, pixels, test.height < 0);
    }
    const bool grey = test.bitCount == 8;
    // Channel 0 of Shade was packed into the lowest byte, which is blue, so red is channel 2. The
    // channels weigh x and y differently, which shows up swapped colours: at x 10, y 0 they are
    // 30, 40 and 50.
    reader_testing::TRecordingWatcher watcher([grey](int x, int y) {
      if (grey) return reader_testing::Grey(Shade(x, y, 0));
      return reader_testing::TRgb{Shade(x, y, 2), Shade(x, y, 1), Shade(x, y, 0)};
    });
    TBmpGraphic graphic;
    // The watcher has to be set before the load to hear of its rows. It is declared before the
    // graphic and so outlives it.
    graphic.SetRowsWatcher(&watcher);
    TMemoryStream stream;
    stream.Adopt(BuildBmp(picture));
    graphic.LoadFromStream(stream);
    // The next line reads the last count, which needs at least one report.
    ASSERT_FALSE(watcher.counts.empty());
    EXPECT_EQ(watcher.counts.back(), height);
    EXPECT_GE(watcher.counts.size(), test.fewestReports);
    if (test.runLength) {
      EXPECT_EQ(watcher.counts.size(), 1u);
    }
    EXPECT_EQ(watcher.outOfOrder, 0);
    EXPECT_EQ(watcher.wrongRows, 0);
    EXPECT_EQ(watcher.abandoned, 0);
  }
}

// A file that fails, before its rows or in the middle of its run-length data,
// is abandoned once, with no row reported.
TEST(BmpRowsWatcher, HearsOnceOfAFailedLoad) {
  std::vector<std::uint8_t> cut = BuildBmp(Uncompressed(64, 64, 24, 0xFFFFFF, 5));
  // A row takes 192 bytes, so cutting 300 removes one whole row and part of another.
  cut.resize(cut.size() - 300);
  TBmpPicture overrun;
  overrun.width = 4;
  overrun.height = 2;
  overrun.bitCount = 8;
  overrun.compression = Rle8;
  overrun.palette.resize(2);
  // Three rows of runs in a picture of two.
  overrun.data = {4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1};
  for (const auto& [bytes, message] : {std::pair{cut, std::string("Stream read error")},
                                       std::pair{BuildBmp(overrun), std::string(ImageMessages::BmpRleOverrun)}}) {
    reader_testing::TRecordingWatcher watcher([](int, int) { return reader_testing::Grey(0); });
    TBmpGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    TMemoryStream stream;
    // Adopt needs a vector of its own, as the pair in the list is constant.
    stream.Adopt(std::vector<std::uint8_t>(bytes));
    try {
      graphic.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& error) {
      EXPECT_EQ(error.what(), message);
    }
    EXPECT_EQ(watcher.abandoned, 1);
    EXPECT_TRUE(watcher.counts.empty());
  }
}

struct BadCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  // Which of the three exception types the load has to end with: EInvalidGraphic, EReadError or
  // EOutOfMemory.
  enum { Invalid, Read, Memory } error;
};

// Overwrites four bytes in place, lowest byte first, as the fields of a bitmap file are stored.
// The vector must already reach to at + 3.
void SetU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index) bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  // The file is 90 bytes long: 54 of headers and 3 rows of 12 bytes. The field cases below change
  // one value in a copy of it, so that value alone is the reason for the refusal.
  std::vector<std::uint8_t> valid = BuildBmp(Uncompressed(4, 3, 24, 0xFFFFFF, 40));
  // The positions count from the start of the file: 10 is the pixel offset, 14 the header size, 18
  // the width, 22 the height, 26 the planes and bits per pixel and 30 the compression.
  auto with = [&](std::size_t at, std::uint32_t value) {
    auto bytes = valid;
    SetU32(bytes, at, value);
    return bytes;
  };
  // The description is changed before the file is built, so sizes and offsets that BuildBmp
  // derives follow the change. The change is a plain function pointer, which means the lambdas
  // passed in cannot capture anything.
  auto withPicture = [](TBmpPicture picture, void (*change)(TBmpPicture&)) {
    change(picture);
    return BuildBmp(picture);
  };
  TBmpPicture rle;
  rle.width = 4;
  rle.height = 2;
  rle.bitCount = 8;
  rle.compression = Rle8;
  rle.palette = RandomPalette(4, 1);
  rle.data = {4, 1, 0, 0, 4, 2, 0, 1};

  auto signature = valid;
  signature[1] = 'A';
  cases.push_back({"Signature", signature, BadCase::Invalid});
  cases.push_back({"HeaderSize64", with(14, 64), BadCase::Invalid});
  cases.push_back({"ZeroWidth", with(18, 0), BadCase::Invalid});
  cases.push_back({"NegativeWidth", with(18, static_cast<std::uint32_t>(-4)), BadCase::Invalid});
  cases.push_back({"ZeroHeight", with(22, 0), BadCase::Invalid});
  // This is the lowest signed 32-bit number. Its positive counterpart does not fit in 32 signed
  // bits, so it cannot be turned into a row count by changing the sign.
  cases.push_back({"SmallestHeight", with(22, 0x80000000u), BadCase::Invalid});
  // Two 16-bit fields share this value: the planes, 1, in the low half and the bits per pixel, 2,
  // in the high half.
  cases.push_back({"TwoBits", with(26, 1 | (2 << 16)), BadCase::Invalid});
  cases.push_back({"JpegCompression", with(30, 4), BadCase::Invalid});
  cases.push_back({"Rle8On24Bits", with(30, Rle8), BadCase::Invalid});
  cases.push_back({"BitFieldsOn24Bits", with(30, BitFields), BadCase::Invalid});
  // The headers end at byte 54, so an offset of 40 would take header fields for pixels.
  cases.push_back({"OffsetInsideHeader", with(10, 40), BadCase::Invalid});
  cases.push_back({"TopDownRle", withPicture(rle, [](TBmpPicture& picture) { picture.height = -2; }), BadCase::Invalid});
  cases.push_back({"Core16Bits", withPicture(Uncompressed(2, 2, 16, 0xFFFF, 1), [](TBmpPicture& picture) { picture.headerSize = 12; }),
                   BadCase::Invalid});
  cases.push_back({"SplitMask", withPicture(Uncompressed(2, 2, 16, 0xFFFF, 1),
                                         [](TBmpPicture& picture) {
                                           picture.compression = BitFields;
                                           // The bits of the red mask lie in two separate groups,
                                           // 0xF000 and 0x000F, so they form no single field that
                                           // could be shifted down and scaled.
                                           picture.masks = {0xF00F, 0x00F0, 0x0F00, 0};
                                           picture.masksAfterHeader = 3;
                                         }),
                   BadCase::Invalid});
  // The end of line after the last row is allowed; it is the run 1 3 behind it that has no row to
  // go to.
  cases.push_back({"RleRunBelowLastRow", withPicture(rle, [](TBmpPicture& picture) { picture.data = {4, 1, 0, 0, 4, 2, 0, 0, 1, 3, 0, 1}; }),
                   BadCase::Invalid});
  // The delta asks for nine rows up from the bottom of a picture two rows high.
  cases.push_back({"RleDeltaBelowLastRow", withPicture(rle, [](TBmpPicture& picture) { picture.data = {0, 2, 0, 9, 1, 3}; }),
                   BadCase::Invalid});
  // An end of line and half a command: the data run out with nothing drawn, which is an error,
  // whereas data that had already drawn some pixels load with a warning.
  cases.push_back({"RleDataEndBeforeAnyRun", withPicture(rle, [](TBmpPicture& picture) { picture.data = {0, 0, 0}; }),
                   BadCase::Read});
  // Nine literal pixels are announced and three bytes follow. No earlier packet drew anything, so
  // this too is a read error instead of a partly filled picture.
  cases.push_back({"RleAbsoluteRunCut", withPicture(rle, [](TBmpPicture& picture) { picture.data = {0, 9, 1, 2, 3}; }),
                   BadCase::Read});
  cases.push_back({"FileHeaderCut", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 10), BadCase::Read});
  cases.push_back({"InfoHeaderCut", std::vector<std::uint8_t>(valid.begin(), valid.begin() + 30), BadCase::Read});
  // Thirteen bytes are one whole row and one byte of the row before it.
  cases.push_back({"RowsCut", std::vector<std::uint8_t>(valid.begin(), valid.end() - 13), BadCase::Read});
  // Dimensions far beyond the data are refused before any pixel memory is taken.
  cases.push_back({"HugeUncompressed", withPicture(Uncompressed(1, 1, 24, 0, 1),
                                                [](TBmpPicture& picture) { picture.width = picture.height = 60000; }),
                   BadCase::Read});
  // Ten billion pixels of one byte each. Run-length data can describe a large picture in few
  // bytes, so the file's length does not rule the size out and the refusal is one of memory.
  cases.push_back({"HugeRunLength", withPicture(rle, [](TBmpPicture& picture) { picture.width = picture.height = 100000; }),
                   BadCase::Memory});
  return cases;
}

class BmpRefused : public testing::TestWithParam<BadCase> {};

// Each handler checks that its exception type is the one the case names, so a file refused for
// another kind of reason fails the test too. An exception of any further type is not caught here
// and is reported by Google Test.
TEST_P(BmpRefused, WithTheReadersError) {
  const BadCase& item = GetParam();
  try {
    LoadBytes(item.bytes);
    FAIL() << "loaded";
  } catch (const EInvalidGraphic& error) {
    EXPECT_EQ(item.error, BadCase::Invalid) << error.what();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // of the message and leaves the detail after it open.
    EXPECT_EQ(std::string(error.what()).rfind("Invalid Windows bitmap", 0), 0u) << error.what();
  } catch (const EReadError& error) {
    EXPECT_EQ(item.error, BadCase::Read);
    EXPECT_STREQ(error.what(), "Stream read error");
  } catch (const EOutOfMemory&) {
    EXPECT_EQ(item.error, BadCase::Memory);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefused, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

}  // namespace
