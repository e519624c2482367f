// The PSD reader on small documents built in memory: a table of colour modes with
// the colour every pixel must get, a table of refusals with their exact
// messages, and every cut of a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/deep_samples.h"
#include "image/image_messages.h"
#include "image/psd_reader.h"
#include "image/reader_test_support.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

using reader_testing::Grey;
using reader_testing::Load;
using reader_testing::PixelOf;
using reader_testing::TFailure;
using reader_testing::TRefusalCase;
using reader_testing::TRgb;

// Appends the low `bytes` bytes of value, highest first, and drops the bits above them: 0x1234 in
// 2 bytes adds 12 34.
void PutBig(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int index = bytes - 1; index >= 0; --index) out.push_back(std::uint8_t(value >> (8 * index)));
}

// A document: planes of stored rows (each plane height rows of rowSize bytes).
struct TPsdFile {
  // Version 2 makes Build write the layer length in 8 bytes instead of 4 and the run-length row
  // counts in 4 instead of 2.
  std::uint16_t version = 1;
  // Written to the header as given, with no check against planes, so a case can make the two
  // disagree.
  std::uint32_t width = 1, height = 1;
  std::uint16_t depth = 8, mode = 3;
  std::uint16_t compression = 0;
  std::vector<std::vector<std::vector<std::uint8_t>>> planes;  // plane, row, bytes
  std::vector<std::uint8_t> colorData, resources, layers;
  // When 0 or more, the header declares this many channels in place of planes.size().
  int channelsOverride = -1;

  // Lays out a 26-byte header, three sections that start with their length, the compression
  // number, the row counts if packed, and the row data. Some refusal cases patch the result at
  // fixed offsets, height at 14 and width at 18, so a change of layout must be carried over to
  // them.
  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> out = {'8', 'B', 'P', 'S'};
    PutBig(out, version, 2);
    out.insert(out.end(), 6, 0);
    PutBig(out, channelsOverride >= 0 ? std::uint32_t(channelsOverride) : planes.size(), 2);
    PutBig(out, height, 4);
    PutBig(out, width, 4);
    PutBig(out, depth, 2);
    PutBig(out, mode, 2);
    for (const auto* section : {&colorData, &resources}) {
      PutBig(out, section->size(), 4);
      out.insert(out.end(), section->begin(), section->end());
    }
    PutBig(out, layers.size(), version == 2 ? 8 : 4);
    out.insert(out.end(), layers.begin(), layers.end());
    PutBig(out, compression, 2);
    // Row data waits here because the counts for the rows of all planes must come before the first
    // byte of data. Writing both straight to out would interleave them.
    std::vector<std::uint8_t> data;
    for (const auto& plane : planes)
      for (const auto& row : plane) {
        const auto stored = compression == 1 ? reader_testing::PackBitsLiterals(row) : row;
        // The count is the packed size, not the number of pixels: a row of 4 bytes stored as one
        // literal counts 5.
        if (compression == 1) PutBig(out, stored.size(), version == 2 ? 4 : 2);
        data.insert(data.end(), stored.begin(), stored.end());
      }
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
};

// A document of width x height whose plane p holds at (x, y) the byte value(p, x, y).
TPsdFile Document(std::uint16_t mode, int planes, std::uint32_t width, std::uint32_t height,
                  std::function<std::uint8_t(int, int, int)> value, std::uint16_t compression = 0) {
  // depth stays at its default of 8, one byte per pixel. Cases of another depth set it afterwards
  // and replace or cut the rows.
  TPsdFile file;
  file.mode = mode;
  file.width = width;
  file.height = height;
  file.compression = compression;
  file.planes.resize(planes);
  for (int plane = 0; plane < planes; ++plane)
    for (std::uint32_t y = 0; y < height; ++y) {
      std::vector<std::uint8_t> row;
      for (std::uint32_t x = 0; x < width; ++x) row.push_back(value(plane, int(x), int(y)));
      file.planes[plane].push_back(row);
    }
  return file;
}

// In a 5 x 3 document of up to five planes these values neither wrap nor repeat: a plane spans 0
// to 34 above its base, and the bases are 40 apart. A swapped plane, column or row therefore shows
// up as a wrong colour.
std::uint8_t Sample(int plane, int x, int y) { return std::uint8_t(40 * plane + 7 * x + 3 * y); }

// One entry of the table. file and expected are functions, so the document is built when its test
// runs and the colour is worked out pixel by pixel.
struct TModeCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  std::function<TPsdFile()> file;
  TPixelFormat format;
  std::function<TRgb(int x, int y)> expected;
};

// Takes planes 0, 1 and 2 as red, green and blue. Further planes are ignored, so cases with extra
// channels can use it too.
TRgb RgbPixel(int x, int y) { return TRgb{Sample(0, x, y), Sample(1, x, y), Sample(2, x, y)}; }

// A 32-bit (floating-point) document: plane p at (x, y) holds -0.5 in column 0,
// 1.5 in column 4 (both clamped) and Sample / 255 elsewhere, big-endian.
float FloatSample(int plane, int x, int y) {
  return x == 0 ? -0.5f : x == 4 ? 1.5f : float(Sample(plane, x, y)) / 255.0f;
}
// The byte that FloatSample should be shown as. Outside the two clamped columns, Sample / 255 must
// come back as exactly Sample, which leaves no room for an error of one.
int FloatSampleShown(int plane, int x, int y) { return x == 0 ? 0 : x == 4 ? 255 : Sample(plane, x, y); }

// Lets Document set up the header and planes, then replaces the 5 bytes of a row by 20 bytes of
// floats. The width is fixed at 5 so that column 4, which holds 1.5, exists.
TPsdFile FloatDocument(std::uint16_t mode, int planes, std::uint16_t compression) {
  TPsdFile file = Document(mode, planes, 5, 3, Sample, compression);
  file.depth = 32;
  for (int plane = 0; plane < planes; ++plane)
    for (std::uint32_t y = 0; y < 3; ++y) {
      std::vector<std::uint8_t> row;
      for (int x = 0; x < 5; ++x) {
        const float value = FloatSample(plane, x, int(y));
        std::uint32_t bits = 0;
        // Copies the bit pattern, where a cast would convert the number. PutBig then writes it
        // high byte first whatever the host's byte order: 1.5 is stored as 3F C0 00 00.
        std::memcpy(&bits, &value, 4);
        PutBig(row, bits, 4);
      }
      file.planes[std::size_t(plane)][y] = row;
    }
  return file;
}

std::vector<TModeCase> ModeCases() {
  std::vector<TModeCase> cases;
  // The same picture is stored raw and packed, and the same colours are expected of both.
  for (std::uint16_t compression : {0, 1}) {
    const std::string suffix = compression ? "_rle" : "_raw";
    cases.push_back({"rgb" + suffix, [=] { return Document(3, 3, 5, 3, Sample, compression); },
                     TPixelFormat::pf24bit, RgbPixel});
    cases.push_back({"grey" + suffix, [=] { return Document(1, 1, 5, 3, Sample, compression); },
                     TPixelFormat::pf8bit, [](int x, int y) { return Grey(Sample(0, x, y)); }});
  }
  cases.push_back({"rgb_float32_raw", [] { return FloatDocument(3, 3, 0); }, TPixelFormat::pf24bit,
                   [](int x, int y) {
                     return TRgb{FloatSampleShown(0, x, y), FloatSampleShown(1, x, y), FloatSampleShown(2, x, y)};
                   }});
  cases.push_back({"grey_float32_rle", [] { return FloatDocument(1, 1, 1); }, TPixelFormat::pf8bit,
                   [](int x, int y) { return Grey(FloatSampleShown(0, x, y)); }});
  // A fourth plane makes the result 32 bits a pixel, but the colours are expected as stored, not
  // scaled by that plane.
  cases.push_back({"rgb_with_alpha", [] { return Document(3, 4, 5, 3, Sample, 1); }, TPixelFormat::pf32bit, RgbPixel});
  cases.push_back({"rgb_with_two_extra_channels", [] { return Document(3, 5, 5, 3, Sample); }, TPixelFormat::pf32bit,
                   RgbPixel});
  // Multichannel documents: ink channels (255 where there is no ink). Fewer than
  // four show the first channel as grey; four or more are CMYK inks, as a CMYK
  // document's, the channels after the fourth not shown.
  for (int channels : {1, 2, 3}) {
    // Two channels are stored packed, one and three raw, so both row formats occur without
    // doubling the cases.
    cases.push_back({"multichannel_" + std::to_string(channels) + "_channels_as_grey",
                     [=] { return Document(7, channels, 5, 3, Sample, channels == 2 ? 1 : 0); }, TPixelFormat::pf8bit,
                     [](int x, int y) { return Grey(Sample(0, x, y)); }});
  }
  for (int channels : {4, 5}) {
    cases.push_back({"multichannel_" + std::to_string(channels) + "_channels_as_cmyk",
                     [=] { return Document(7, channels, 5, 3, Sample, channels == 5 ? 1 : 0); }, TPixelFormat::pf24bit,
                     [](int x, int y) {
                       // Ink = 255 - stored; each colour = 255 - ink - black + ink x black / 255, at least 0.
                       const int black = 255 - Sample(3, x, y);
                       auto channel = [&](int plane) {
                         const int ink = 255 - Sample(plane, x, y);
                         // The division truncates. At (0, 0) plane 1 stores 40 and plane 3 stores
                         // 120, so ink is 215 and black 135: 215 * 135 / 255 = 113, and 113 - 215
                         // - 135 + 255 = 18 is the green shown.
                         return std::max(0, ink * black / 255 - ink - black + 255);
                       };
                       return TRgb{channel(0), channel(1), channel(2)};
                     }});
  }
  cases.push_back({"multichannel16_four_channels_no_ink_is_white",
                   [] {
                     TPsdFile file = Document(7, 4, 2, 1, Sample);
                     file.depth = 16;
                     // Two pixels of 16 bits in each plane. The second pixel has 0 in plane 1,
                     // which is full ink there and none elsewhere, so green drops to 0 and the
                     // pixel is magenta.
                     file.planes = {{{0xFF, 0xFF, 0xFF, 0xFF}}, {{0xFF, 0xFF, 0x00, 0x00}}, {{0xFF, 0xFF, 0xFF, 0xFF}},
                                    {{0xFF, 0xFF, 0xFF, 0xFF}}};
                     return file;
                   },
                   TPixelFormat::pf24bit, [](int x, int) { return x == 0 ? Grey(255) : TRgb{255, 0, 255}; }});
  // Unlike an RGB document, a grey one keeps its pixel format when a second plane follows.
  cases.push_back({"grey_with_alpha_reads_the_first_channel", [] { return Document(1, 2, 5, 3, Sample); },
                   TPixelFormat::pf8bit, [](int x, int y) { return Grey(Sample(0, x, y)); }});
  cases.push_back({"duotone_past_its_colour_data",
                   [] {
                     TPsdFile file = Document(8, 1, 5, 3, Sample);
                     // The reader has to step over exactly 11 bytes here, an odd length, and then
                     // over the resources to reach the pixels. The plane is expected as plain
                     // grey.
                     file.colorData.assign(11, 0xEE);
                     file.resources = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 2, 1, 2};
                     return file;
                   },
                   TPixelFormat::pf8bit, [](int x, int y) { return Grey(Sample(0, x, y)); }});
  cases.push_back({"indexed_768_bytes",
                   [] {
                     TPsdFile file = Document(2, 1, 5, 3, [](int, int x, int y) { return std::uint8_t(250 - x - 5 * y); });
                     // The palette is three runs of 256 bytes: reds, greens, blues. Entry 250
                     // reads bytes 250, 506 and 762, each 214 after wrapping. Read as triples, its
                     // red would be byte 750, which is 130.
                     for (int index = 0; index < 768; ++index) file.colorData.push_back(std::uint8_t(index * 7));
                     return file;
                   },
                   TPixelFormat::pf8bit,
                   [](int x, int y) {
                     const int entry = 250 - x - 5 * y;
                     return TRgb{std::uint8_t(entry * 7), std::uint8_t((256 + entry) * 7), std::uint8_t((512 + entry) * 7)};
                   }});
  cases.push_back({"bitmap_one_bit_is_black",
                   [] {
                     // Document calls this once per byte, so x is a byte position here, not a
                     // pixel. It makes ten bytes a row, and the rows are then cut to the two that
                     // ten 1-bit pixels need.
                     TPsdFile file = Document(0, 1, 10, 2, [](int, int x, int y) {
                       return std::uint8_t(x == 0 ? (y ? 0x80 : 0x41) : 0x40);
                     });
                     file.depth = 1;
                     for (auto& row : file.planes[0]) row.resize(2);
                     return file;
                   },
                   TPixelFormat::pf1bit,
                   [](int x, int y) {
                     // Row 0 is stored as 41 40. Counted from the high bit, bits 1 and 7 of the
                     // first byte and bit 1 of the second are set, hence x = 1, 7 and 9. Row 1 is
                     // 80 40, hence 0 and 9.
                     const bool black = y == 0 ? (x == 1 || x == 7 || x == 9) : (x == 0 || x == 9);
                     return Grey(black ? 0 : 255);
                   }});
  cases.push_back({"grey16_run_length",
                   [] {
                     TPsdFile file = Document(1, 1, 2, 1, [](int, int x, int) { return std::uint8_t(x); }, 1);
                     file.depth = 16;
                     // 0xFFFE tells two ways of reducing apart: 65534 * 255 / 65535 truncates to
                     // 254, while the high byte alone would be 255. 0x1234 gives 0x12 either way.
                     file.planes[0][0] = {0x12, 0x34, 0xFF, 0xFE};
                     return file;
                   },
                   TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 0x12 : 254); }});
  cases.push_back({"rgb16_raw",
                   [] {
                     TPsdFile file = Document(3, 3, 1, 1, Sample);
                     file.depth = 16;
                     // 0x8000 scales to about 127.5 and must show as 127, and 0x00FF scales to
                     // about 0.99 and must show as 0. Rounding would give 128 and 1.
                     file.planes = {{{0xFF, 0xFF}}, {{0x80, 0x00}}, {{0x00, 0xFF}}};
                     return file;
                   },
                   TPixelFormat::pf24bit, [](int, int) { return TRgb{255, 127, 0}; }});
  cases.push_back({"cmyk_stored_255_is_white", [] { return Document(4, 4, 3, 2, [](int, int, int) { return 255; }); },
                   TPixelFormat::pf24bit, [](int, int) { return Grey(255); }});
  // The planes hold 255 for no ink, so plane 3 at 0 is full black ink and darkens the pixel
  // completely although the other three have none.
  cases.push_back({"cmyk_full_black_ink", [] { return Document(4, 4, 3, 2, [](int p, int, int) { return p == 3 ? 0 : 255; }, 1); },
                   TPixelFormat::pf24bit, [](int, int) { return Grey(0); }});
  cases.push_back({"lab_white", [] { return Document(9, 3, 3, 2, [](int p, int, int) { return p == 0 ? 255 : 128; }); },
                   TPixelFormat::pf24bit, [](int, int) { return Grey(255); }});
  // The extra plane must not turn the result into 32 bits a pixel, as it does for RGB. Column 0
  // has lightness 0 and must be black.
  cases.push_back({"lab_with_alpha_stays_three_bytes",
                   [] { return Document(9, 4, 3, 2, [](int p, int x, int) { return p == 0 ? std::uint8_t(x ? 255 : 0) : 128; }); },
                   TPixelFormat::pf24bit, [](int x, int) { return Grey(x ? 255 : 0); }});
  cases.push_back({"large_document_run_length",
                   [] {
                     TPsdFile file = Document(3, 3, 5, 3, Sample, 1);
                     // With the wider layer length and row counts of version 2, a reader using the
                     // narrow fields would lose its place. The 8 layer bytes have to be stepped
                     // over as well.
                     file.version = 2;
                     file.layers.assign(8, 0);
                     return file;
                   },
                   TPixelFormat::pf24bit, RgbPixel});
  return cases;
}

class PsdModes : public testing::TestWithParam<TModeCase> {};

TEST_P(PsdModes, EveryPixelHasItsColour) {
  const TModeCase& mode = GetParam();
  const TPsdFile file = mode.file();
  TPSDGraphic graphic;
  Load(graphic, file.Build());
  // A wrong size ends the test here, before the loops ask for pixels outside the bitmap. After a
  // wrong format the colours are still compared.
  ASSERT_EQ(graphic.Width(), int(file.width));
  ASSERT_EQ(graphic.Height(), int(file.height));
  EXPECT_EQ(graphic.PixelFormat(), mode.format);
  for (int y = 0; y < int(file.height); ++y)
    for (int x = 0; x < int(file.width); ++x) EXPECT_EQ(PixelOf(graphic, x, y), mode.expected(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Table, PsdModes, testing::ValuesIn(ModeCases()),
                         [](const testing::TestParamInfo<TModeCase>& info) { return info.param.name; });

std::vector<TRefusalCase> RefusalCases() {
  using namespace ImageMessages;
  const std::string invalid = InvalidFormat(PsdName);
  // Makes a builder that takes a packed RGB document of 4 x 2, applies change and writes the
  // result, so a case differs from a readable document just by what change touches.
  auto changed = [](std::function<void(TPsdFile&)> change) {
    return [change] {
      TPsdFile file = Document(3, 3, 4, 2, Sample, 1);
      change(file);
      return file.Build();
    };
  };
  // An entry holds a name, a builder of the bytes, the kind of failure and its message, which is
  // empty for read failures. Two entries rest on counting. Byte 26 + 4 + 2 is the third byte of
  // the resource length, and 0x7F there declares 32512 bytes. With 56 channels of 2 rows the
  // reader needs 112 row counts of 2 bytes, 224 in all, but 42 bytes follow the compression
  // number.
  return {
      {"signature", [] { auto bytes = Document(3, 3, 4, 2, Sample).Build(); bytes[3] = 'T'; return bytes; },
       TFailure::Invalid, invalid},
      {"version_3", changed([](TPsdFile& f) { f.version = 3; }), TFailure::Invalid, invalid},
      {"zero_height", changed([](TPsdFile& f) { f.height = 0; f.planes.assign(3, {}); }), TFailure::Invalid, invalid},
      {"mode_5", changed([](TPsdFile& f) { f.mode = 5; }), TFailure::Invalid, InvalidColorFormat(PsdName)},
      {"zip_image_data", changed([](TPsdFile& f) { f.compression = 2; }), TFailure::Invalid,
       NotSupported(CompressionSchemeIs, PsdName)},
      {"indexed_without_palette", [] { return Document(2, 1, 4, 2, Sample).Build(); }, TFailure::Invalid,
       InvalidPalette(PsdName)},
      {"indexed_of_16_bits",
       [] { TPsdFile f = Document(2, 1, 4, 2, Sample); f.depth = 16; f.colorData.assign(768, 1); return f.Build(); },
       TFailure::Invalid, InvalidColorFormat(PsdName)},
      {"rgb_of_one_bit", changed([](TPsdFile& f) { f.depth = 1; }), TFailure::Invalid, InvalidColorFormat(PsdName)},
      {"rgb_of_24_bits", changed([](TPsdFile& f) { f.depth = 24; }), TFailure::Colour, ColorInvalidDepth},
      {"cmyk_of_32_bits", [] { return FloatDocument(4, 4, 0).Build(); }, TFailure::Invalid,
       InvalidColorFormat(PsdName)},
      {"lab_of_32_bits", [] { return FloatDocument(9, 3, 0).Build(); }, TFailure::Invalid,
       InvalidColorFormat(PsdName)},
      {"rgb_of_two_channels", changed([](TPsdFile& f) { f.planes.resize(2); }), TFailure::Colour,
       ColorInvalidSampleCount},
      {"cmyk_of_three_channels", changed([](TPsdFile& f) { f.mode = 4; }), TFailure::Colour, ColorNoMethod},
      {"resources_past_the_end",
       [] { auto bytes = Document(3, 3, 4, 2, Sample).Build(); bytes[26 + 4 + 2] = 0x7F; return bytes; },
       TFailure::Read, ""},
      {"row_counts_past_the_end",
       changed([](TPsdFile& f) { f.channelsOverride = 56; }), TFailure::Read, ""},
      {"huge_document_in_a_small_file",
       [] {
         TPsdFile f = Document(3, 3, 4, 2, Sample);
         auto bytes = f.Build();
         // 60000 x 60000 in the header of a file of about a hundred bytes.
         for (int offset : {14, 18}) {
           // Height and then width become 00 00 EA 60, which is 60000. Three raw planes of that
           // size would take 10.8 billion bytes, so the expected outcome is running out of data.
           bytes[offset] = 0;
           bytes[offset + 1] = 0;
           bytes[offset + 2] = 0xEA;
           bytes[offset + 3] = 0x60;
         }
         return bytes;
       },
       TFailure::Read, ""},
      {"run_length_counts_too_small_to_fill",
       [] {
         // 60000 x 60000 grey with every row count 0: no data could fill it.
         std::vector<std::uint8_t> bytes = Document(1, 1, 1, 1, Sample).Build();
         // Keeps the 26-byte header and the three empty section lengths of 4 bytes, and drops the
         // compression number and pixel that Build wrote.
         bytes.resize(26 + 12);
         for (int offset : {14, 18}) {
           bytes[offset] = 0;
           bytes[offset + 1] = 0;
           bytes[offset + 2] = 0xEA;
           bytes[offset + 3] = 0x60;
         }
         PutBig(bytes, 1, 2);
         // One plane of 60000 rows with 2 bytes a count. The counts are complete, so the refusal
         // has to come from what they say and not from the end of the stream.
         bytes.insert(bytes.end(), 120000, 0);
         return bytes;
       },
       TFailure::Invalid, invalid},
  };
}

class PsdRefusals : public testing::TestWithParam<TRefusalCase> {};

TEST_P(PsdRefusals, RaiseTheReadersMessage) { reader_testing::ExpectRefusal<TPSDGraphic>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, PsdRefusals, testing::ValuesIn(RefusalCases()), reader_testing::RefusalName);

// Every cut of a document, raw or run-length, ends in the stream error or a
// refusal: the reader asks for every byte its header and counts declare.
TEST(PsdTruncation, EveryCutRaisesTheStreamError) {
  for (std::uint16_t compression : {0, 1}) {
    const std::vector<std::uint8_t> whole = Document(3, 4, 5, 3, Sample, compression).Build();
    // Length 0 is the empty file. The full length is left out, as that document is readable.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      TPSDGraphic graphic;
      EXPECT_THROW(Load(graphic, std::vector<std::uint8_t>(whole.begin(), whole.begin() + length)), EReadError)
          << compression << " " << length;
    }
  }
}

// A run-length row whose data stops early leaves the rest of the row black.
TEST(PsdRunLength, ShortRowDataLeavesTheRestBlack) {
  TPsdFile file = Document(1, 1, 4, 2, [](int, int, int) { return std::uint8_t(200); }, 1);
  std::vector<std::uint8_t> bytes = file.Build();
  // The rows are stored as a literal of 4: header 3, then 4 bytes. The first row
  // becomes a literal of 2 followed by two no-op headers (-128), its count still 5.
  const std::size_t data = bytes.size() - 10;
  // A header of n announces n + 1 literal bytes, so 1 keeps just the first two bytes of 200.
  bytes[data] = 1;
  bytes[data + 3] = 0x80;
  bytes[data + 4] = 0x80;
  TPSDGraphic graphic;
  Load(graphic, bytes);
  EXPECT_EQ(PixelOf(graphic, 1, 0), Grey(200));
  EXPECT_EQ(PixelOf(graphic, 3, 0), Grey(0));
  // The second row is intact, so the five stored bytes of the first were passed over in full.
  EXPECT_EQ(PixelOf(graphic, 3, 1), Grey(200));
}

// A rows watcher hears of converted rows in order, up to the height, and of a
// load that fails part way through.
TEST(PsdRowsWatcher, HearsOfFinalRowsAndOfFailure) {
  const std::vector<std::uint8_t> whole = Document(3, 3, 5, 40, Sample, 1).Build();
  // Declared before the graphic and so destroyed after it, since the graphic is given a pointer to
  // it.
  reader_testing::TRecordingWatcher watcher(RgbPixel);
  TPSDGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  Load(graphic, whole);
  // The counts are running totals in steps of 16 rows; the last step covers the remaining 8.
  EXPECT_EQ(watcher.counts, (std::vector<int>{16, 32, 40}));
  EXPECT_EQ(watcher.wrongRows, 0);
  EXPECT_EQ(watcher.outOfOrder, 0);
  EXPECT_EQ(watcher.abandoned, 0);

  reader_testing::TRecordingWatcher cutWatcher(RgbPixel);
  TPSDGraphic cut;
  cut.SetRowsWatcher(&cutWatcher);
  // The 10 missing bytes belong to plane 2, which is stored last, so planes 0 and 1 are complete
  // when the load fails. Rows announced by then must still be right.
  EXPECT_THROW(Load(cut, std::vector<std::uint8_t>(whole.begin(), whole.end() - 10)), EReadError);
  EXPECT_EQ(cutWatcher.abandoned, 1);
  EXPECT_EQ(cutWatcher.wrongRows, 0);
}

// Asked for deep samples, a 16-bit grey or RGB document keeps its stored samples
// beside the 8-bit bitmap; other modes keep none, and a document with fewer
// channels than its mode needs is refused as before, without reading a missing
// plane.
class PsdDeepSamples : public testing::Test {
 protected:
  // The setting lives outside the graphic and would carry over to later tests. TearDown withdraws
  // it even when an assertion has ended the test early.
  void SetUp() override { SetDeepSamplesWanted(true); }
  void TearDown() override { SetDeepSamplesWanted(false); }
};

// The value shows where it belongs: plane 2, row 1, column 2 holds 0x21A2. The low byte is never
// 0, so a sample cut to its high byte would not match.
TPsdFile SixteenBitDocument(std::uint16_t mode, int planes, std::uint16_t compression) {
  TPsdFile file = Document(mode, planes, 3, 2, Sample, compression);
  file.depth = 16;
  for (int plane = 0; plane < planes; ++plane)
    for (int y = 0; y < 2; ++y) {
      // Removes the 8-bit values Document put here; otherwise the 16-bit ones would follow them
      // and the row would be too long.
      file.planes[plane][y].clear();
      for (int x = 0; x < 3; ++x) PutBig(file.planes[plane][y], 0x1000u * plane + 0x100u * y + 0x11u * x + 0x80, 2);
    }
  return file;
}

TEST_F(PsdDeepSamples, GreyAndRgbKeepTheirStoredSamples) {
  // Mode, planes and compression. The last entry has a fourth plane that must not appear among the
  // kept samples.
  for (const auto& [mode, planes, compression] : {std::tuple{1, 1, 0}, {1, 1, 1}, {3, 3, 0}, {3, 4, 1}}) {
    TPSDGraphic graphic;
    Load(graphic, SixteenBitDocument(std::uint16_t(mode), planes, std::uint16_t(compression)).Build());
    const std::shared_ptr<TDeepSamples>& deep = graphic.DeepSamples();
    // deep is dereferenced below, so a null pointer has to end the test here.
    ASSERT_NE(deep, nullptr) << mode << " " << planes;
    const int kept = mode == 3 ? 3 : 1;
    EXPECT_EQ(deep->samplesPerPixel, kept);
    EXPECT_EQ(deep->bitsStored, 16);
    // Kept samples lie pixel by pixel although the document stores plane by plane: in RGB, sample
    // 1 of x = 2 is at index 2 * 3 + 1 = 7.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        for (int sample = 0; sample < kept; ++sample)
          EXPECT_EQ(deep->Row(y)[x * kept + sample], 0x1000 * sample + 0x100 * y + 0x11 * x + 0x80)
              << mode << " " << planes << " " << compression << " at " << x << "," << y;
  }
}

TEST_F(PsdDeepSamples, OtherModesAndDepthsKeepNone) {
  // Deep samples are wanted here too, so a null result must come from the mode or the depth: the
  // first two have 16 bits in another mode, the third is RGB of 8 bits.
  TPSDGraphic cmyk, lab, eightBit;
  Load(cmyk, SixteenBitDocument(4, 4, 0).Build());
  Load(lab, SixteenBitDocument(9, 3, 1).Build());
  Load(eightBit, Document(3, 3, 3, 2, Sample).Build());
  EXPECT_EQ(cmyk.DeepSamples(), nullptr);
  EXPECT_EQ(lab.DeepSamples(), nullptr);
  EXPECT_EQ(eightBit.DeepSamples(), nullptr);
}

TEST_F(PsdDeepSamples, TooFewChannelsForTheModeIsRefusedAsBefore) {
  TPSDGraphic graphic;
  // Mode 3 needs three planes and gets two. Any Exception will do here; the table of refusals
  // checks the message for an 8-bit document.
  EXPECT_THROW(Load(graphic, SixteenBitDocument(3, 2, 0).Build()), Exception);
}

}  // namespace
