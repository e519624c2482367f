// The TIFF reader on small files built in memory: a table of variants with the
// colour every pixel must get, a table of refusals with their exact messages,
// and every cut of a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "image/format_registry.h"
#include "image/image_messages.h"
#include "image/psd_reader.h"
#include "image/reader_test_support.h"
#include "image/tiff_lzw_writer.h"
#include "image/tiff_reader.h"
#include "image/tiff_test_file.h"
#include "platform/exception.h"
#include "graphics/picture.h"
#include "platform/stream.h"

namespace {

using reader_testing::Grey;
using reader_testing::Load;
using reader_testing::PixelOf;
using reader_testing::TFailure;
using reader_testing::TRefusalCase;
using reader_testing::TRgb;

using namespace tiff_testing;

// --- variants and the colour of every pixel ---------------------------------

struct TVariantCase {
  // Doubles as the GoogleTest parameter name (see the name generator below the test), so it must
  // be unique in the table and hold letters, digits and underscores only.
  const char* name;
  // Called in the test body, not while the table is built, so a case costs nothing until its test
  // runs.
  std::function<TTiffFile()> file;
  int width, height;
  // The format the loaded graphic must report; it can be wider than the stored depth, as 2-bit
  // samples come out as pf4bit.
  TPixelFormat format;
  // Gives the 8-bit colour for a position in the loaded picture. It is asked for x below width and
  // y below height.
  std::function<TRgb(int x, int y)> expected;
};

// Takes ints so that literals such as 0xFF need no cast inside braces. Values are cut to their low
// 8 bits, so anything above 255 would silently change.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

// 8-bit RGB rows of a 3 x 2 picture whose pixel (x, y) is (10x + y, 50 + x, 200 - 30y).
std::vector<std::uint8_t> Rgb8Rows() {
  // Two rows of 9 bytes, 18 in all. Pixel (2, 1), the last one, is 21, 52, 170.
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) rows.insert(rows.end(), {std::uint8_t(10 * x + y), std::uint8_t(50 + x), std::uint8_t(200 - 30 * y)});
  return rows;
}
// Must follow the same formula as Rgb8Rows, since the cases compare what the reader makes of those
// rows with this colour.
TRgb Rgb8Pixel(int x, int y) { return TRgb{10 * x + y, 50 + x, 200 - 30 * y}; }

// The same rows with horizontal differencing of `stride` samples.
std::vector<std::uint8_t> Differenced(std::vector<std::uint8_t> rows, std::size_t rowSize, std::size_t stride) {
  // Works on each row by itself and from its end to its start, so that the sample subtracted is
  // still the original one. Row 0 of Rgb8Rows with stride 3 goes from 0 50 200, 10 51 200, 20 52
  // 200 to 0 50 200, 10 1 0, 10 1 0. Negative differences wrap modulo 256. The stride must be at
  // least 1, because the unsigned index could not fall below 0, and the data must be whole rows.
  for (std::size_t start = 0; start < rows.size(); start += rowSize)
    for (std::size_t index = rowSize - 1; index >= stride; --index)
      rows[start + index] = std::uint8_t(rows[start + index] - rows[start + index - stride]);
  return rows;
}

// The lambdas stored in the cases run after this function has returned. They may therefore capture
// by value or use static data, but must not refer to its locals.
std::vector<TVariantCase> VariantCases() {
  std::vector<TVariantCase> cases;
  // The plain case that the next ones vary: 3 x 2 pixels, 8 bits, 3 samples, photometric 2 (RGB),
  // with both rows in one strip.
  cases.push_back({"rgb8_little_endian", [] { return Picture(3, 2, 8, 3, 2, Rgb8Rows()); }, 3, 2,
                   TPixelFormat::pf24bit, Rgb8Pixel});
  // The strip holds differences between neighbouring pixels (stride 3 in rows of 9 bytes) and
  // field 317 says so; the reader has to add them up again to reach the same colours.
  cases.push_back({"rgb8_predictor", [] { return Picture(3, 2, 8, 3, 2, Differenced(Rgb8Rows(), 9, 3)).Set(317, Short, {2}); },
                   3, 2, TPixelFormat::pf24bit, Rgb8Pixel});
  cases.push_back({"rgb8_packbits_two_strips",
                   [] {
                     // Row 0 as one literal, row 1 as literals too; one strip per row.
                     auto rows = Rgb8Rows();
                     // Compression 32773 is PackBits, and one row per strip makes two strips of
                     // this picture.
                     TTiffFile file = Picture(3, 2, 8, 3, 2, {}).Set(259, Short, {32773}).Set(278, Long, {1});
                     file.strips.clear();
                     for (int y = 0; y < 2; ++y) {
                       // A PackBits control byte n from 0 to 127 copies the next n + 1 bytes, so 8
                       // announces the 9 bytes of one row.
                       std::vector<std::uint8_t> strip = {8};
                       strip.insert(strip.end(), rows.begin() + 9 * y, rows.begin() + 9 * y + 9);
                       file.strips.push_back(strip);
                     }
                     return file;
                   },
                   3, 2, TPixelFormat::pf24bit, Rgb8Pixel});
  cases.push_back({"rgb8_separate_planes",
                   [] {
                     auto rows = Rgb8Rows();
                     // Planar configuration 2 stores the red, green and blue samples apart, so the
                     // strips go in plane by plane.
                     TTiffFile file = Picture(3, 2, 8, 3, 2, {}).Set(284, Short, {2});
                     file.strips.clear();
                     for (int plane = 0; plane < 3; ++plane) {
                       std::vector<std::uint8_t> strip;
                       // Picks one component out of the interleaved rows: plane 0 becomes 0 10 20
                       // 1 11 21, the reds of both rows.
                       for (int pixel = 0; pixel < 6; ++pixel) strip.push_back(rows[3 * pixel + plane]);
                       file.strips.push_back(strip);
                     }
                     return file;
                   },
                   3, 2, TPixelFormat::pf24bit, Rgb8Pixel});
  cases.push_back({"grey_and_alpha_in_separate_planes",
                   [] {
                     // The strip handed to Picture is the grey plane; the alpha plane is appended
                     // as the second strip. The result is expected in pf8bit, with the greys
                     // unchanged.
                     TTiffFile file = Picture(3, 1, 8, 2, 1, Bytes({10, 20, 30})).Set(284, Short, {2});
                     file.strips.push_back(Bytes({255, 255, 255}));
                     return file;
                   },
                   3, 1, TPixelFormat::pf8bit, [](int x, int) { return Grey(10 * (x + 1)); }});
  cases.push_back({"rgb8_extra_samples_dropped",
                   [] {
                     auto rows = Rgb8Rows();
                     std::vector<std::uint8_t> wide;
                     // Widens the pixels from 3 to 5 samples: the colour, then 255 and 77, which
                     // ExtraSamples declares as unassociated alpha and unspecified. A reader
                     // stepping 3 samples a pixel would go wrong from the second pixel on.
                     for (std::size_t pixel = 0; pixel < 6; ++pixel) {
                       wide.insert(wide.end(), rows.begin() + 3 * pixel, rows.begin() + 3 * pixel + 3);
                       wide.insert(wide.end(), {255, 77});
                     }
                     return Picture(3, 2, 8, 5, 2, wide).Set(338, Short, {2, 0});
                   },
                   3, 2, TPixelFormat::pf32bit, Rgb8Pixel});
  cases.push_back({"rgb16_big_endian_predictor",
                   [] {
                     // Samples 0x1234 + 0x0101 x: differences of 0x0101 after the first pixel.
                     std::vector<std::uint8_t> row;
                     for (int x = 0; x < 3; ++x)
                       for (int sample = 0; sample < 3; ++sample) {
                         // The first pixel holds full values, 0x1234, 0x2234 and 0x3234; later
                         // pixels hold the difference 0x0101. The sum has to be taken on 16-bit
                         // samples in the file's byte order, giving 0x1335 and then 0x1436 for
                         // red.
                         const int value = x == 0 ? 0x1234 + 0x1000 * sample : 0x0101;
                         row.insert(row.end(), {std::uint8_t(value >> 8), std::uint8_t(value)});
                       }
                     return Picture(3, 1, 16, 3, 2, row, true).Set(317, Short, {2});
                   },
                   3, 1, TPixelFormat::pf24bit,
                   [](int x, int) {
                     // 65535 is 255 x 257, so this is a division by 257 with the fraction dropped:
                     // red runs 18, 19, 20 across the row.
                     auto scaled = [x](int first) { return (first + 0x0101 * x) * 255 / 65535; };
                     return TRgb{scaled(0x1234), scaled(0x2234), scaled(0x3234)};
                   }});
  // 0xFFFE distinguishes scaling from keeping the high byte: 65534 x 255 / 65535 truncates to 254,
  // while the high byte alone would be 255.
  cases.push_back({"grey16_big_endian", [] { return Picture(2, 1, 16, 1, 1, Bytes({0x12, 0x34, 0xFF, 0xFE}), true); },
                   2, 1, TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 0x12 : 254); }});
  // Little-endian, the bytes are 0x8000 and the difference 0x1000, so the second sample is 0x9000.
  // Scaled and truncated, the pixels are 127 and 143.
  cases.push_back({"grey16_little_endian_predictor",
                   [] { return Picture(2, 1, 16, 1, 1, Bytes({0x00, 0x80, 0x00, 0x10})).Set(317, Short, {2}); }, 2, 1,
                   TPixelFormat::pf8bit, [](int x, int) { return Grey((x == 0 ? 0x8000 : 0x9000) * 255 / 65535); }});
  // The second pixel has alpha 0 and still keeps its grey of 90.
  cases.push_back({"grey_with_alpha", [] { return Picture(2, 1, 8, 2, 1, Bytes({40, 255, 90, 0})); }, 2, 1,
                   TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 40 : 90); }});
  // Photometric 0 makes a set bit black. Pixels are read from the highest bit down, so bits 0 and
  // 2 of the first byte and pixel 9, the second bit of the next byte, are black. The last 6 bits
  // are padding.
  cases.push_back({"white_is_zero_1bit", [] { return Picture(10, 1, 1, 1, 0, Bytes({0b10100000, 0b01000000})); }, 10,
                   1, TPixelFormat::pf1bit,
                   [](int x, int) { return Grey(x == 0 || x == 2 || x == 9 ? 0 : 255); }});
  // Fill order 2 puts the first pixel in the lowest bit, so 0b00000101 lights pixels 0 and 2; read
  // in the usual order it would light 5 and 7.
  cases.push_back({"fill_order_2_uncompressed",
                   [] { return Picture(8, 1, 1, 1, 1, Bytes({0b00000101})).Set(266, Short, {2}); }, 8, 1,
                   TPixelFormat::pf1bit, [](int x, int) { return Grey(x == 0 || x == 2 ? 255 : 0); }});
  // The 2-bit samples 0, 1, 2, 3 spread evenly over the grey range as 0, 85, 170, 255, in a 4-bit
  // picture.
  cases.push_back({"grey2_widened", [] { return Picture(4, 1, 2, 1, 1, Bytes({0b00011011})); }, 4, 1,
                   TPixelFormat::pf4bit, [](int x, int) { return Grey(85 * x); }});
  cases.push_back({"palette2_at_0_5_10_15",
                   [] {
                     // A TIFF colour map lists the reds of all entries, then the greens, then the
                     // blues, as 16-bit values. Multiplying by 257 turns an 8-bit level into its
                     // 16-bit equal, so entry 3 comes back as 180, 190, 200.
                     std::vector<std::uint32_t> map;
                     for (int component = 0; component < 3; ++component)
                       for (int entry = 0; entry < 4; ++entry) map.push_back(257 * (entry * 60 + component * 10));
                     return Picture(4, 1, 2, 1, 3, Bytes({0b11100100})).Set(320, Short, map);
                   },
                   4, 1, TPixelFormat::pf4bit,
                   [](int x, int) {
                     // The byte 0b11100100 holds the indices 3, 2, 1, 0 from left to right.
                     const int entry = 3 - x;
                     return TRgb{entry * 60, entry * 60 + 10, entry * 60 + 20};
                   }});
  cases.push_back({"two_strips_of_8_for_12_rows",
                   [] {
                     // With 8 rows a strip, 12 rows need two strips, and the second covers just 4
                     // rows of the picture.
                     TTiffFile file = Picture(1, 12, 8, 1, 1, {}).Set(278, Long, {8});
                     file.strips = {std::vector<std::uint8_t>(8), std::vector<std::uint8_t>(8)};
                     for (int row = 0; row < 8; ++row) file.strips[0][row] = std::uint8_t(row * 10);
                     // The second strip carries 8 rows of data although 4 belong to the picture;
                     // rows 8 to 11 must be 100 to 130, and the surplus must not be written
                     // anywhere.
                     for (int row = 0; row < 8; ++row) file.strips[1][row] = std::uint8_t(100 + row * 10);
                     return file;
                   },
                   1, 12, TPixelFormat::pf8bit, [](int, int y) { return Grey(y < 8 ? y * 10 : 100 + (y - 8) * 10); }});
  cases.push_back({"short_strip_leaves_rows_black",
                   [] { return Picture(2, 3, 8, 3, 2, Bytes({1, 2, 3, 4, 5, 6})); }, 2, 3,
                   TPixelFormat::pf24bit,
                   [](int x, int y) {
                     // Three RGB rows of 2 pixels need 18 bytes and the strip has 6, which is row
                     // 0 alone.
                     if (y > 0) return TRgb{0, 0, 0};
                     return x == 0 ? TRgb{1, 2, 3} : TRgb{4, 5, 6};
                   }});
  // Two pixels of four zero bytes: no ink of any kind, so the conversion to RGB must give full
  // white.
  cases.push_back({"cmyk_without_ink_is_white", [] { return Picture(2, 1, 8, 4, 5, std::vector<std::uint8_t>(8, 0)); },
                   2, 1, TPixelFormat::pf24bit, [](int, int) { return Grey(255); }});
  cases.push_back({"ycbcr_neutral_and_red",
                   [] {
                     // Subsampling 1, 1 has to be stated, as the format's default is 2, 2, which
                     // the refusal table expects to be rejected. Y 76, Cb 85, Cr 255 works out at
                     // about 254 red, with green and blue near 0.
                     return Picture(2, 1, 8, 3, 6, Bytes({128, 128, 128, 76, 85, 255})).Set(530, Short, {1, 1});
                   },
                   2, 1, TPixelFormat::pf24bit,
                   [](int x, int) { return x == 0 ? Grey(128) : TRgb{254, 0, 0}; }});
  // L* 255 stands for 100, white, and a* and b* are signed here, so a zero byte is neutral; the
  // next case has its neutral point at 128.
  cases.push_back({"lab_white_and_black", [] { return Picture(2, 1, 8, 3, 8, Bytes({255, 0, 0, 0, 0, 0})); }, 2, 1,
                   TPixelFormat::pf24bit, [](int x, int) { return Grey(x == 0 ? 255 : 0); }});
  // ICC-style a* and b* (128 as zero): white, and L* 50.2 grey, sRGB 119.
  cases.push_back({"icclab_white_and_mid_grey",
                   [] { return Picture(2, 1, 8, 3, 9, Bytes({255, 128, 128, 128, 128, 128})); }, 2, 1,
                   TPixelFormat::pf24bit, [](int x, int) { return Grey(x == 0 ? 255 : 119); }});
  // 16-bit CIELab, big-endian: L* 50 (32768), a* and b* signed zero.
  cases.push_back({"lab16_mid_grey_mm",
                   [] {
                     return Picture(1, 1, 16, 3, 8, Bytes({0x80, 0x00, 0, 0, 0, 0}), true);
                   },
                   1, 1, TPixelFormat::pf24bit, [](int, int) { return Grey(119); }});
  // Associated alpha (ExtraSamples 1): colour = stored x largest / alpha,
  // rounded, at most the largest value; 0 where alpha is 0.
  struct TPremultiplied {
    // The colour as stored, that is, already multiplied by alpha. The 16-bit cases use the same
    // numbers times 257.
    int colour[3];
    int alpha;
  };
  // 8 bits: (100, 50, 25) at alpha 128 is (199, 100, 50); 200 at alpha 100
  // would be 510, so 255; alpha 0 gives black; alpha 255 leaves the colour.
  static const TPremultiplied Premultiplied8[4] = {
      {{100, 50, 25}, 128}, {{200, 0, 0}, 100}, {{10, 10, 10}, 0}, {{7, 8, 9}, 255}};
  // The quotients are rounded: 50 x 255 / 128 is 99.6 and gives 100, 25 gives 49.8 and so 50.
  // Static, because plain8 reads it after this function is done.
  static const TRgb Plain8[4] = {{199, 100, 50}, {255, 0, 0}, {0, 0, 0}, {7, 8, 9}};
  // Lays the four pixels of Premultiplied8 out as red, green, blue and alpha, either interleaved
  // in one block or as four planes, in 8 or 16 bits and either byte order.
  auto rgbaRows = [](bool separate, int bits, bool bigEndian) {
    std::vector<std::vector<std::uint8_t>> planes(separate ? 4 : 1);
    for (int x = 0; x < 4; ++x)
      for (int sample = 0; sample < 4; ++sample) {
        const TPremultiplied& pixel = Premultiplied8[x];
        int value = sample < 3 ? pixel.colour[sample] : pixel.alpha;
        // Interleaved samples share block 0; separate ones go to the block with their own sample
        // number, which makes alpha the fourth plane.
        std::vector<std::uint8_t>& plane = planes[separate ? std::size_t(sample) : 0];
        if (bits == 8) {
          plane.push_back(std::uint8_t(value));
        } else {
          value *= 257;  // the same fractions of the 16-bit range
          plane.insert(plane.end(), bigEndian ? std::initializer_list<std::uint8_t>{std::uint8_t(value >> 8), std::uint8_t(value)}
                                              : std::initializer_list<std::uint8_t>{std::uint8_t(value), std::uint8_t(value >> 8)});
        }
      }
    return planes;
  };
  // Returns a builder for TVariantCase. Everything it needs, rgbaRows included, is captured by
  // copy, so it stays valid when the table outlives this scope.
  auto associated = [rgbaRows](bool separate, int bits, bool bigEndian) {
    return [=] {
      auto planes = rgbaRows(separate, bits, bigEndian);
      TTiffFile file = Picture(4, 1, std::uint32_t(bits), 4, 2, planes[0], bigEndian).Set(338, Short, {1});
      if (separate) {
        file.Set(284, Short, {2});
        // Plane 0 went in through Picture, so the loop starts at 1; adding it again would shift
        // the planes.
        for (std::size_t plane = 1; plane < planes.size(); ++plane) file.strips.push_back(planes[plane]);
      }
      return file;
    };
  };
  auto plain8 = [](int x, int) { return Plain8[x]; };
  cases.push_back({"rgb8_associated_alpha", associated(false, 8, false), 4, 1, TPixelFormat::pf32bit, plain8});
  cases.push_back({"rgb8_associated_alpha_planes_mm", associated(true, 8, true), 4, 1, TPixelFormat::pf32bit, plain8});
  // 16 bits: the colour divided in 16 bits, then scaled to 8 (x 255 / 65535, truncated).
  auto plain16 = [](int x, int) {
    const TPremultiplied& pixel = Premultiplied8[x];
    auto divided = [&](int colour) {
      // 128 becomes 32896 in 16 bits. For the first pixel's red, 25700 x 65535 / 32896 rounds to
      // 51199, which scales to 199.
      const std::uint64_t alpha = std::uint64_t(pixel.alpha) * 257;
      // Black for a fully transparent pixel, and it keeps the division below from dividing by
      // zero.
      if (alpha == 0) return 0;
      // Adding half of alpha rounds the quotient, and the minimum caps colours larger than their
      // alpha. The arithmetic is 64-bit because the product can pass the range of int: 200 x 257 x
      // 65535 is about 3.4 billion.
      const std::uint64_t plain = std::min<std::uint64_t>(65535, (std::uint64_t(colour) * 257 * 65535 + alpha / 2) / alpha);
      // Truncation here makes results differ from Plain8: the first pixel's green is 25600 in 16
      // bits, or 99.6, and gives 99 instead of 100. This is why the 16-bit cases have their own
      // expectation.
      return int(plain * 255 / 65535);
    };
    return TRgb{divided(pixel.colour[0]), divided(pixel.colour[1]), divided(pixel.colour[2])};
  };
  cases.push_back({"rgb16_associated_alpha_mm", associated(false, 16, true), 4, 1, TPixelFormat::pf32bit, plain16});
  cases.push_back({"rgb16_associated_alpha_planes_ii", associated(true, 16, false), 4, 1, TPixelFormat::pf32bit, plain16});
  // Unassociated (2) and unspecified (0) alpha leave the colour as stored.
  for (std::uint32_t kind : {0u, 2u}) {
    // Takes the file of the associated case and changes its ExtraSamples value alone. The third
    // pixel shows the difference best: with alpha 0 it must stay 10, 10, 10 and not turn black.
    cases.push_back({kind == 0 ? "rgb8_unspecified_alpha_as_stored" : "rgb8_unassociated_alpha_as_stored",
                     [associated, kind] { return associated(false, 8, false)().Set(338, Short, {kind}); }, 4, 1,
                     TPixelFormat::pf32bit, [](int x, int) {
                       const TPremultiplied& pixel = Premultiplied8[x];
                       return TRgb{pixel.colour[0], pixel.colour[1], pixel.colour[2]};
                     }});
  }
  // Grey and associated alpha: 60 at alpha 128 is 120, 200 at alpha 255 stays.
  cases.push_back({"grey8_associated_alpha",
                   [] { return Picture(3, 1, 8, 2, 1, Bytes({60, 128, 5, 0, 200, 255})).Set(338, Short, {1}); }, 3, 1,
                   TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 120 : x == 1 ? 0 : 200); }});
  cases.push_back({"grey8_associated_alpha_in_separate_planes",
                   [] {
                     // Same pixels as the interleaved case above, with the alpha plane as a second
                     // strip. 60 x 255 / 128 is 119.5, which rounds to 120.
                     TTiffFile file = Picture(3, 1, 8, 2, 1, Bytes({60, 5, 200})).Set(284, Short, {2}).Set(338, Short, {1});
                     file.strips.push_back(Bytes({128, 0, 255}));
                     return file;
                   },
                   3, 1, TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 120 : x == 1 ? 0 : 200); }});
  // 16-bit grey in planes, big-endian: 0x3000 at alpha 0x8000 is 0x6000 (96 in 8 bits).
  cases.push_back({"grey16_associated_alpha_in_separate_planes_mm",
                   [] {
                     // 0x3000 x 65535 / 0x8000 rounds to 24576, or 0x6000, and scaling that by 255
                     // / 65535 truncates to 95. The second pixel has full alpha and stays white.
                     TTiffFile file = Picture(2, 1, 16, 2, 1, Bytes({0x30, 0x00, 0xFF, 0xFF}), true)
                                          .Set(284, Short, {2}).Set(338, Short, {1});
                     file.strips.push_back(Bytes({0x80, 0x00, 0xFF, 0xFF}));
                     return file;
                   },
                   2, 1, TPixelFormat::pf8bit, [](int x, int) { return Grey(x == 0 ? 0x6000 * 255 / 65535 : 255); }});
  return cases;
}

// Carries no state of its own; GetParam hands the test one row of the table.
class TiffVariants : public testing::TestWithParam<TVariantCase> {};

TEST_P(TiffVariants, EveryPixelHasItsColour) {
  const TVariantCase& variant = GetParam();
  TTIFFGraphic graphic;
  Load(graphic, variant.file().Build());
  // The sizes are asserted, not just expected, since the loop below reads pixels by the size from
  // the table and must not run on a smaller picture.
  ASSERT_EQ(graphic.Width(), variant.width);
  ASSERT_EQ(graphic.Height(), variant.height);
  EXPECT_EQ(graphic.PixelFormat(), variant.format);
  for (int y = 0; y < variant.height; ++y)
    for (int x = 0; x < variant.width; ++x) EXPECT_EQ(PixelOf(graphic, x, y), variant.expected(x, y)) << x << "," << y;
}

// Uses the case name in place of a running number, so a failure or a test filter names the
// variant.
INSTANTIATE_TEST_SUITE_P(Table, TiffVariants, testing::ValuesIn(VariantCases()),
                         [](const testing::TestParamInfo<TVariantCase>& info) { return info.param.name; });

// --- refusals ---------------------------------------------------------------

std::vector<std::uint8_t> Rgb8File() { return Picture(3, 2, 8, 3, 2, Rgb8Rows()).Build(); }

// Each row gives a file, the kind of failure and the message that goes with it. Many files are one
// step from valid, so the message also shows which check refused them.
std::vector<TRefusalCase> RefusalCases() {
  using namespace ImageMessages;
  // Messages are built by the same functions and constants in ImageMessages that name the format,
  // so a change of wording there carries over to this table.
  const std::string invalid = InvalidFormat(TiffName);
  const std::string colour = InvalidColorFormat(TiffName);
  // Makes a builder out of one change to the valid 3 x 2 RGB picture. As the base loads, the
  // change is what the reader must object to. Cases that need other dimensions, depths or samples
  // call Picture themselves.
  auto with = [](std::function<void(TTiffFile&)> change) {
    return [change] {
      TTiffFile file = Picture(3, 2, 8, 3, 2, Rgb8Rows());
      change(file);
      return file.Build();
    };
  };
  return {
      {"not_42", [] { auto bytes = Rgb8File(); bytes[2] = 43; return bytes; }, TFailure::Invalid, invalid},
      {"zero_width", with([](TTiffFile& f) { f.Set(256, Long, {0}); }), TFailure::Invalid, invalid},
      {"absent_height", with([](TTiffFile& f) { f.Remove(257); }), TFailure::Invalid, invalid},
      {"compression_lzma", with([](TTiffFile& f) { f.Set(259, Short, {34925}); }), TFailure::Invalid,
       NotSupported(CompressionSchemeIs, TiffName)},
      {"compression_zstd", with([](TTiffFile& f) { f.Set(259, Short, {50000}); }), TFailure::Invalid,
       NotSupported(CompressionSchemeIs, TiffName)},
      {"compression_webp", with([](TTiffFile& f) { f.Set(259, Short, {50001}); }), TFailure::Invalid,
       NotSupported(CompressionSchemeIs, TiffName)},
      {"old_jpeg_without_interchange_stream", with([](TTiffFile& f) { f.Set(259, Short, {6}); }), TFailure::Invalid,
       NotSupported(CompressionSchemeIs, TiffName)},
      {"tiled_without_tile_length", with([](TTiffFile& f) {
         // The case lists its own tile offsets and byte counts and a tile width of 16, but leaves
         // out field 323, the tile length.
         f.autoStrips = false;
         f.Set(322, Short, {16}).Set(324, Long, {8}).Set(325, Long, {18});
       }),
       TFailure::Invalid, invalid},
      {"tiles_wider_than_65536", with([](TTiffFile& f) {
         // 65552 is 4097 x 16, so the width respects the multiple of 16 that TIFF asks of tiles
         // and is refused for its size.
         f.autoStrips = false;
         f.Set(322, Long, {65552}).Set(323, Short, {16}).Set(324, Long, {8}).Set(325, Long, {18});
       }),
       TFailure::Invalid, invalid},
      {"tiles_of_1_bit_not_ending_on_a_byte",
       [] {
         TTiffFile f = Picture(8, 1, 1, 1, 0, Bytes({0, 0}));
         f.autoStrips = false;
         // A tile row of 12 one-bit pixels would end in the middle of its second byte.
         f.Set(322, Short, {12}).Set(323, Short, {1}).Set(324, Long, {8}).Set(325, Long, {2});
         return f.Build();
       },
       TFailure::Invalid, invalid},
      {"no_strip_offsets", with([](TTiffFile& f) { f.Set(273, Long, {}); }), TFailure::Invalid, invalid},
      {"lzw_without_byte_counts", with([](TTiffFile& f) { f.Set(259, Short, {5}).Set(279, Long, {}); }),
       TFailure::Invalid, invalid},
      {"fax3_uncompressed_mode",
       [] { return Picture(8, 1, 1, 1, 0, Bytes({0})).Set(259, Short, {3}).Set(292, Long, {3}).Build(); },
       TFailure::Invalid, NotSupported(TwoDimensionalCodingIs, TiffName)},
      {"fax4_of_8_bits", [] { return Picture(8, 1, 8, 1, 0, Bytes({0})).Set(259, Short, {4}).Build(); },
       TFailure::Invalid, colour},
      {"jpeg_of_16_bits", [] { return Picture(1, 1, 16, 1, 1, Bytes({0, 0})).Set(259, Short, {7}).Build(); },
       TFailure::Invalid, colour},
      {"fax_of_8_bits", [] { return Picture(8, 1, 8, 1, 0, Bytes({0})).Set(259, Short, {2}).Build(); },
       TFailure::Invalid, colour},
      {"predictor_3", with([](TTiffFile& f) { f.Set(317, Short, {3}); }), TFailure::Invalid,
       NotSupported(PredictorIs, TiffName)},
      {"predictor_2_on_4_bits", [] { return Picture(2, 1, 4, 1, 1, Bytes({0x12})).Set(317, Short, {2}).Build(); },
       TFailure::Invalid, NotSupported(PredictorIs, TiffName)},
      {"float_samples_of_8_bits", with([](TTiffFile& f) { f.Set(339, Short, {3, 3, 3}); }), TFailure::Invalid,
       NotSupported(SampleFormatIs, TiffName)},
      {"float_samples_of_16_bits", [] { return Picture(1, 1, 16, 1, 1, Bytes({0, 0})).Set(339, Short, {3}).Build(); },
       TFailure::Invalid, NotSupported(SampleFormatIs, TiffName)},
      {"signed_samples_of_4_bits", [] { return Picture(2, 1, 4, 1, 1, Bytes({0})).Set(339, Short, {2}).Build(); },
       TFailure::Invalid, NotSupported(SampleFormatIs, TiffName)},
      {"void_sample_format", with([](TTiffFile& f) { f.Set(339, Short, {4, 4, 4}); }), TFailure::Invalid,
       NotSupported(SampleFormatIs, TiffName)},
      {"mixed_sample_formats", with([](TTiffFile& f) { f.Set(339, Short, {1, 2, 1}); }), TFailure::Invalid,
       NotSupported(SampleFormatIs, TiffName)},
      {"predictor_2_on_24_bits", [] { return Picture(1, 1, 24, 1, 1, Bytes({0, 0, 0})).Set(317, Short, {2}).Build(); },
       TFailure::Invalid, NotSupported(PredictorIs, TiffName)},
      {"float_predictor_on_integers",
       [] { return Picture(1, 1, 32, 1, 1, Bytes({0, 0, 0, 0})).Set(317, Short, {3}).Build(); }, TFailure::Invalid,
       NotSupported(PredictorIs, TiffName)},
      {"lab_of_32_bits", [] { return Picture(1, 1, 32, 3, 8, std::vector<std::uint8_t>(12)).Build(); },
       TFailure::Invalid, colour},
      {"bits_64_unsigned", [] { return Picture(1, 1, 64, 1, 1, std::vector<std::uint8_t>(8)).Build(); },
       TFailure::Colour, ColorInvalidDepth},
      {"bigtiff_offsets_of_4_bytes",
       [] {
         TTiffFile f = Picture(3, 2, 8, 3, 2, Rgb8Rows());
         f.bigTiff = true;
         auto bytes = f.Build();
         // In a little-endian BigTIFF header, bytes 4 and 5 give the size of an offset, which the
         // format fixes at 8.
         bytes[4] = 4;
         return bytes;
       },
       TFailure::Invalid, invalid},
      {"photometric_4", with([](TTiffFile& f) { f.Set(262, Short, {4}); }), TFailure::Invalid,
       NotSupported(PhotometricIs, TiffName)},
      {"photometric_10_itulab", with([](TTiffFile& f) { f.Set(262, Short, {10}); }), TFailure::Invalid,
       NotSupported(PhotometricIs, TiffName)},
      {"rgb_of_4_bits", [] { return Picture(2, 1, 4, 3, 2, Bytes({0x12, 0x34, 0x56})).Build(); }, TFailure::Invalid,
       colour},
      {"rgb_of_two_samples", [] { return Picture(2, 1, 8, 2, 2, Bytes({1, 2, 3, 4})).Build(); }, TFailure::Invalid,
       colour},
      {"cmyk_of_three_samples", with([](TTiffFile& f) { f.Set(262, Short, {5}); }), TFailure::Invalid, colour},
      {"ycbcr_subsampled_by_default", with([](TTiffFile& f) { f.Set(262, Short, {6}); }), TFailure::Invalid,
       NotSupported(YCbCrSubsamplingIs, TiffName)},
      {"palette_without_color_map", [] { return Picture(2, 1, 8, 1, 3, Bytes({0, 1})).Build(); }, TFailure::Invalid,
       InvalidPalette(TiffName)},
      {"palette_of_16_bits", [] { return Picture(1, 1, 16, 1, 3, Bytes({0, 1})).Build(); }, TFailure::Invalid,
       NotSupported(PaletteDepthIs, TiffName)},
      {"bits_3", [] { return Picture(8, 1, 3, 1, 1, Bytes({0, 0, 0})).Build(); }, TFailure::Colour,
       ColorInvalidDepth},
      {"directory_past_the_end", [] { auto bytes = Rgb8File(); bytes[4] = 0xF0; bytes[5] = 0xFF; return bytes; },
       TFailure::Read, ""},
      {"field_array_past_the_end",
       with([](TTiffFile& f) { f.fields.push_back({273, Long, {8, 8, 8}, 1000}); }), TFailure::Read, ""},
      {"huge_picture_in_a_small_file",
       [] { return Picture(60000, 60000, 8, 3, 2, Rgb8Rows()).Set(259, Short, {32773}).Build(); },
       TFailure::Invalid, invalid},
      {"huge_uncompressed_picture", [] { return Picture(60000, 60000, 8, 1, 1, Rgb8Rows()).Build(); },
       TFailure::Invalid, invalid},
      // A picture none of whose data is in the file would be all fill.
      {"strip_offset_past_the_end",
       [] { return Picture(2, 2, 8, 1, 1, Bytes({9, 9, 9, 9})).Set(273, Long, {1u << 30}).Build(); },
       TFailure::Invalid, invalid},
      {"every_strip_past_the_end",
       [] { return Picture(2, 2, 8, 1, 1, Bytes({9, 9, 9, 9})).Set(278, Long, {1}).Set(273, Long, {1u << 30, 3000u})
                .Set(279, Long, {2, 2}).Build(); },
       TFailure::Invalid, invalid},
  };
}

// A parameterized suite is tied to one parameter type, so the refusals need a fixture apart from
// TiffVariants.
class TiffRefusals : public testing::TestWithParam<TRefusalCase> {};

TEST_P(TiffRefusals, RaiseTheReadersMessage) { reader_testing::ExpectRefusal<TTIFFGraphic>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, TiffRefusals, testing::ValuesIn(RefusalCases()), reader_testing::RefusalName);

// A file cut anywhere before its strip data ends fails with the stream error or
// a refusal; cut inside its strip it loads with the missing rows black.
TEST(TiffTruncation, EveryCutFailsCleanlyOrLoadsWithBlackRows) {
  const std::vector<std::uint8_t> whole = Picture(3, 2, 8, 3, 2, Rgb8Rows(), true).Build();
  // The last four bytes, the offset of a next directory, are never read.
  for (std::size_t length = 0; length + 4 < whole.size(); ++length) {
    // A fresh graphic for each length, so nothing left by one failed load can affect the next.
    TTIFFGraphic graphic;
    try {
      // Load has to throw one of the two errors caught below. Returning normally reaches the
      // failure line, and an exception of another type leaves the test and fails it.
      Load(graphic, std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
      ADD_FAILURE() << "a file cut at " << length << " loaded: its directory is at the end";
    } catch (const EReadError&) {
    } catch (const EInvalidGraphic&) {
    }
  }
  // The directory first, the strip last: cutting the strip keeps the picture.
  std::vector<std::uint8_t> reordered = Picture(3, 2, 8, 3, 2, {}).Set(273, Long, {0}).Set(279, Long, {18}).Build();
  // The first build, with offset 0, serves to learn how long the file is without its strip. The
  // second stores the real offset in a field of the same type and count, so the length stays the
  // same and data appended afterwards begins exactly there.
  const std::uint32_t stripOffset = std::uint32_t(reordered.size());
  reordered = Picture(3, 2, 8, 3, 2, {}).Set(273, Long, {stripOffset}).Set(279, Long, {18}).Build();
  const auto rows = Rgb8Rows();
  // 12 of the 18 bytes: row 0 and the first pixel of row 1. The directory still promises 18.
  reordered.insert(reordered.end(), rows.begin(), rows.begin() + 12);
  TTIFFGraphic graphic;
  Load(graphic, reordered);
  EXPECT_EQ(graphic.Warnings(),
            std::vector<std::string>{"rows 1 to 1 of 2 filled: the uncompressed data of strip 0 ends after its 12 bytes"});
  EXPECT_EQ(PixelOf(graphic, 0, 0), Rgb8Pixel(0, 0));
  EXPECT_EQ(PixelOf(graphic, 0, 1), Rgb8Pixel(0, 1));
  // The first pixel of row 1 survives the cut, and this one, just after it, is black. The extra
  // parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(PixelOf(graphic, 1, 1), (TRgb{0, 0, 0}));
}

// --- big pictures, whose strips expand on several threads -------------------

// 300 x 1500 RGB: over a mebibyte of pixels and more strips than one batch holds.
constexpr int BigWidth = 300;
// Strip numbers and warning texts further down rely on this height: 50 strips of 30 rows, bad
// strips up to 1100, cuts at 1200 and 1400, and the last row 1499. Change them together.
constexpr int BigHeight = 1500;

// All three components mix x and y, so a row or column in the wrong place shows up. Pixel (10, 2)
// is 16, 13, 20.
TRgb BigPixel(int x, int y) { return TRgb{(x + 3 * y) & 255, (5 * y + x / 3) & 255, (x * y) & 255}; }

// The rows first..first+count of one plane (0-2), or of all three interleaved (-1).
std::vector<std::uint8_t> BigRows(int first, int count, int plane) {
  // Yields count x 900 bytes interleaved, or count x 300 for a single plane.
  std::vector<std::uint8_t> rows;
  for (int y = first; y < first + count; ++y)
    for (int x = 0; x < BigWidth; ++x) {
      const TRgb pixel = BigPixel(x, y);
      const int samples[3] = {pixel.red, pixel.green, pixel.blue};
      for (int sample = 0; sample < 3; ++sample)
        if (plane < 0 || plane == sample) rows.push_back(std::uint8_t(samples[sample]));
    }
  return rows;
}

struct TBigCase {
  const char* name;
  // The value for field 259: 1 stored, 5 LZW, 32773 PackBits. BigPicture encodes the strips for
  // these; another value would be written to the file with the strips left raw.
  std::uint32_t compression;
  int rowsPerStrip;
  bool predictor;
  bool separatePlanes;
};

// Encodes the pattern in the order a TIFF writer must: cut into strips, take differences,
// compress. The reader undoes it backwards.
TTiffFile BigPicture(const TBigCase& test) {
  TTiffFile file = Picture(BigWidth, BigHeight, 8, 3, 2, {});
  file.Set(259, Short, {test.compression}).Set(278, Long, {std::uint32_t(test.rowsPerStrip)});
  if (test.predictor) file.Set(317, Short, {2});
  if (test.separatePlanes) file.Set(284, Short, {2});
  file.strips.clear();
  // Strips of separate planes are listed plane after plane: all strips of red, then green, then
  // blue. The single entry -1 asks BigRows for interleaved pixels.
  for (int plane : test.separatePlanes ? std::vector<int>{0, 1, 2} : std::vector<int>{-1}) {
    for (int first = 0; first < BigHeight; first += test.rowsPerStrip) {
      // The last strip may be shorter: 7 rows a strip make 214 full strips and one of 2 rows.
      const int rows = std::min(test.rowsPerStrip, BigHeight - first);
      std::vector<std::uint8_t> strip = BigRows(first, rows, plane);
      // Distance to the same component of the previous pixel; it also gives the row size, 900
      // bytes interleaved and 300 in a plane.
      const std::size_t stride = plane < 0 ? 3 : 1;
      // Must come before compression, as the predictor works on samples and not on coded bytes.
      if (test.predictor) strip = Differenced(strip, stride * BigWidth, stride);
      if (test.compression == 5) strip = tiff_lzw_testing::EncodeLzw(strip, true);
      if (test.compression == 32773) strip = reader_testing::PackBitsLiterals(strip);
      file.strips.push_back(strip);
    }
  }
  return file;
}

// Rows from firstBlackRow on must be black and those above must follow BigPixel; passing BigHeight
// expects no black row. The size assertions return from this helper only, so a caller goes on
// after they fail.
void ExpectBigRows(const TBitmap& bitmap, int firstBlackRow) {
  ASSERT_EQ(bitmap.Width(), BigWidth);
  ASSERT_EQ(bitmap.Height(), BigHeight);
  for (int y = 0; y < BigHeight; ++y)
    for (int x = 0; x < BigWidth; ++x) {
      const TRgb expected = y < firstBlackRow ? BigPixel(x, y) : TRgb{0, 0, 0};
      if (PixelOf(bitmap, x, y) != expected) {
        // Reports the first wrong pixel and stops, since one misplaced strip could otherwise print
        // thousands of failures.
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << PixelOf(bitmap, x, y) << ", not " << expected;
        return;
      }
    }
}

class TiffBigPictures : public testing::TestWithParam<TBigCase> {};

// Strips can finish in another order than they are stored in, so the whole picture is compared
// with the pattern.
TEST_P(TiffBigPictures, EveryRowLandsInItsPlace) {
  TTIFFGraphic graphic;
  Load(graphic, BigPicture(GetParam()).Build());
  ExpectBigRows(graphic, BigHeight);
}

// In order, the cases have 1500, 215, 2250 (750 for each of three planes), 1500 and 500 strips.
INSTANTIATE_TEST_SUITE_P(Table, TiffBigPictures,
                         testing::Values(TBigCase{"lzw_predictor_row_per_strip", 5, 1, true, false},
                                         TBigCase{"lzw_seven_rows_per_strip", 5, 7, false, false},
                                         TBigCase{"lzw_separate_planes", 5, 2, true, true},
                                         TBigCase{"packbits_row_per_strip", 32773, 1, false, false},
                                         TBigCase{"uncompressed_three_rows_per_strip", 1, 3, false, false}),
                         [](const testing::TestParamInfo<TBigCase>& info) { return info.param.name; });

// A bad strip anywhere, in the first batch of strips, the second or last of all,
// fails the whole picture with the decoder's message.
TEST(TiffBigPictures, ABadStripFailsThePicture) {
  // One row a strip, so a strip's number is also the number of its row.
  const TBigCase lzw{"lzw", 5, 1, true, false};
  for (int badStrip : {0, 700, 1100, BigHeight - 1}) {
    TTiffFile file = BigPicture(lzw);
    // A clear code followed by 300: right after a clear the table holds no strings, so a code
    // above 257 has nothing to refer to and the decoder raises an error.
    file.strips[std::size_t(badStrip)] = tiff_lzw_testing::PackCodes({{256, 9}, {300, 9}});
    // A damaged code stream surfaces as EDecodeError, unlike the EInvalidGraphic of a refused
    // header. The inner parentheses protect the comma between the template arguments from the
    // macro.
    EXPECT_EQ((reader_testing::LoadError<TTIFFGraphic, EDecodeError>(file.Build())), ImageMessages::TiffLzwInvalidCode)
        << "bad strip " << badStrip;
  }
}

// A rows watcher hears of rows whose pixels are already final, in growing
// counts up to the height, or of one abandonment.
TEST(TiffBigPictures, AWatcherHearsOfFinalRowsInOrder) {
  for (const TBigCase& test : {TBigCase{"lzw", 5, 1, true, false}, TBigCase{"lzw", 5, 7, false, false},
                               TBigCase{"single_strip", 1, BigHeight, false, false}}) {
    // Gets BigPixel so that it can compare the rows it hears of with their final colours. It is
    // declared before the graphic that points to it and so is destroyed after it.
    reader_testing::TRecordingWatcher watcher(BigPixel, 37);
    TTIFFGraphic graphic;
    // Has to be set before Load, since the reports come while the picture is being read.
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, BigPicture(test).Build());
    // Asserted because the next line calls back(), which is undefined on an empty list.
    ASSERT_FALSE(watcher.counts.empty()) << test.rowsPerStrip;
    EXPECT_EQ(watcher.counts.back(), BigHeight);
    EXPECT_EQ(watcher.outOfOrder, 0);
    EXPECT_EQ(watcher.wrongRows, 0);
    EXPECT_EQ(watcher.abandoned, 0);
  }
  reader_testing::TRecordingWatcher watcher(BigPixel, 37);
  TTiffFile bad = BigPicture({"lzw", 5, 1, true, false});
  bad.strips[900] = tiff_lzw_testing::PackCodes({{256, 9}, {300, 9}});
  TTIFFGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  EXPECT_THROW(Load(graphic, bad.Build()), EDecodeError);
  // The failure must be announced exactly once, however many strips were being expanded at that
  // moment.
  EXPECT_EQ(watcher.abandoned, 1);
  // No report at all is fine too, but none may reach past row 900, the one that cannot be decoded;
  // the rows before it may have been reported in time.
  EXPECT_TRUE(watcher.counts.empty() || watcher.counts.back() <= 900);
  EXPECT_EQ(watcher.wrongRows, 0);
}

// Strips the file does not list leave their rows black; a last strip cut by the
// end of the file gives what is there.
TEST(TiffBigPictures, MissingAndCutStripsLeaveBlackRows) {
  const TBigCase rows{"rows", 1, 1, false, false};
  TTiffFile listed = BigPicture(rows);
  // Keeps the first 1200 one-row strips, so the file lists nothing for the last 300 rows.
  listed.strips.resize(1200);
  TTIFFGraphic shortList;
  Load(shortList, listed.Build());
  ExpectBigRows(shortList, 1200);

  TTiffFile whole = BigPicture(rows);
  whole.autoStrips = false;
  std::vector<std::uint32_t> offsets, counts;
  // First lays the strips out back to back from byte 8, right behind the header, as if no
  // directory stood before them. The real start is added once the directory's size is known.
  std::uint32_t offset = 8;
  for (const auto& strip : whole.strips) {
    offsets.push_back(offset);
    counts.push_back(std::uint32_t(strip.size()));
    offset += std::uint32_t(strip.size());
  }
  // Everything past the start of row 1400 is gone; the directory goes first.
  whole.Set(273, Long, offsets).Set(279, Long, counts);
  // The strips are set aside so that Build writes the header and directory alone. The clear that
  // follows matters because a moved-from vector is not guaranteed to be empty.
  const std::vector<std::vector<std::uint8_t>> strips = std::move(whole.strips);
  whole.strips.clear();
  std::vector<std::uint8_t> bytes = whole.Build();
  // The strips will follow the directory and so begin at bytes.size(). The offsets were counted
  // from 8, hence the difference.
  const std::uint32_t shift = std::uint32_t(bytes.size()) - 8;
  for (std::uint32_t& value : offsets) value += shift;
  // Same number and type of values, so the rebuilt directory has the size that the shift was
  // computed from.
  bytes = whole.Set(273, Long, offsets).Build();
  // Appends 1400 of the 1500 strips while the directory lists them all; strip 1400 would start
  // exactly at the end of the file.
  for (std::size_t index = 0; index < 1400; ++index) bytes.insert(bytes.end(), strips[index].begin(), strips[index].end());
  TTIFFGraphic cut;
  Load(cut, bytes);
  ExpectBigRows(cut, 1400);
  ASSERT_EQ(cut.Warnings().size(), 1u);
  // rfind with position 0 can match at the start only, so this checks the beginning of the text
  // and leaves the rest of the wording open.
  EXPECT_EQ(cut.Warnings()[0].rfind("rows 1400 to ", 0), 0u) << cut.Warnings()[0];
  EXPECT_TRUE(shortList.Warnings().size() == 1 && shortList.Warnings()[0].find("the file lists no strip") != std::string::npos)
      << testing::PrintToString(shortList.Warnings());
}

// Strips of 30 rows whose RowsPerStrip says otherwise: too many rows (the whole
// picture in the first strip), too few, or none. The strips' data settles it,
// stored or coded, and a warning says what was read.
TEST(TiffBigPictures, ARowsPerStripThatDoesNotFitTheStripsIsReadByTheirData) {
  for (std::uint32_t compression : {1u, 5u, 32773u}) {
    // For 50 strips of 30 rows, these claim more rows than the picture has, a total of 500 rows
    // out of 1500, and no rows at all.
    for (std::uint32_t stated : {0x80000001u, 10u, 0u}) {
      TTiffFile file = BigPicture({"strips", compression, 30, false, false});
      // Replaces the value alone; the strips were cut at 30 rows by BigPicture and stay that way.
      file.Set(278, Long, {stated});
      TTIFFGraphic graphic;
      Load(graphic, file.Build());
      SCOPED_TRACE(testing::Message() << "compression " << compression << ", RowsPerStrip " << stated);
      ExpectBigRows(graphic, BigHeight);
      // One warning for the whole picture, not one per strip, and no second one about missing
      // rows.
      ASSERT_EQ(graphic.Warnings().size(), 1u);
      EXPECT_EQ(graphic.Warnings()[0], "RowsPerStrip " + std::to_string(stated) +
                                           " does not fit the 50 strips listed: read as 30 rows a strip, as their "
                                           "data shows");
    }
  }
}

// Stored strips of unequal sizes do not say how many rows each holds: the
// stated value stands, and the rows it leaves unread stay black.
TEST(TiffBigPictures, StripsOfUnequalSizesLeaveTheStatedRowsPerStrip) {
  TTiffFile file = BigPicture({"strips", 1, 30, false, false});
  // Cuts the second strip from 27000 to 13500 bytes, so that the stored sizes no longer agree on a
  // number of rows.
  file.strips[1].resize(file.strips[1].size() / 2);
  file.Set(278, Long, {0x80000001u});
  TTIFFGraphic graphic;
  Load(graphic, file.Build());
  // The stated value puts the whole picture into the first strip, which has data for 30 rows; the
  // strips after it go unused.
  ExpectBigRows(graphic, 30);
  ASSERT_EQ(graphic.Warnings().size(), 1u);
  EXPECT_EQ(graphic.Warnings()[0].rfind("rows 30 to 1499 of 1500 filled", 0), 0u) << graphic.Warnings()[0];
}

// --- orientation --------------------------------------------------------------

struct TOrientedCase {
  // Values 1 to 8 are the ones TIFF defines; 0 and 1000 in the table lie outside and must behave
  // like 1.
  std::uint32_t orientation;
  // The stored pixel (x, y) of the 3 x 2 RGB picture at each upright position,
  // row by row.
  std::vector<std::vector<std::pair<int, int>>> upright;
};

// The stored picture's corners a (0,0), c (2,0), d (0,1), f (2,1), its middle
// b (1,0) and e (1,1), where each orientation puts them.
std::vector<TOrientedCase> OrientedCases() {
  // In orientation 6, the upright rows are d a, e b, f c: the stored top row a b c runs down the
  // right-hand column, a quarter turn clockwise. Orientations 5 to 8 swap the sides and give a
  // picture 2 wide and 3 high.
  const std::pair<int, int> a{0, 0}, b{1, 0}, c{2, 0}, d{0, 1}, e{1, 1}, f{2, 1};
  return {
      {1, {{a, b, c}, {d, e, f}}}, {2, {{c, b, a}, {f, e, d}}},     {3, {{f, e, d}, {c, b, a}}},
      {4, {{d, e, f}, {a, b, c}}}, {5, {{a, d}, {b, e}, {c, f}}},   {6, {{d, a}, {e, b}, {f, c}}},
      {7, {{f, c}, {e, b}, {d, a}}}, {8, {{c, f}, {b, e}, {a, d}}}, {0, {{a, b, c}, {d, e, f}}},
      {1000, {{a, b, c}, {d, e, f}}},
  };
}

// Each Orientation value, as SHORT and in both byte orders, and on a palette
// picture of 4 bits: the picture comes out upright, its size that of the
// upright picture.
TEST(TiffOrientation, EveryValueGivesTheUprightPicture) {
  for (const TOrientedCase& test : OrientedCases()) {
    for (bool bigEndian : {false, true}) {
      TTIFFGraphic graphic;
      Load(graphic, Picture(3, 2, 8, 3, 2, Rgb8Rows(), bigEndian).Set(274, Short, {test.orientation}).Build());
      // Sizes come from the table of positions. They are asserted first because the loops index
      // that table by the graphic's own height and width.
      ASSERT_EQ(graphic.Height(), int(test.upright.size())) << test.orientation;
      ASSERT_EQ(graphic.Width(), int(test.upright[0].size())) << test.orientation;
      for (int y = 0; y < graphic.Height(); ++y)
        for (int x = 0; x < graphic.Width(); ++x) {
          const auto [storedX, storedY] = test.upright[std::size_t(y)][std::size_t(x)];
          EXPECT_EQ(PixelOf(graphic, x, y), Rgb8Pixel(storedX, storedY))
              << "orientation " << test.orientation << " at " << x << "," << y;
        }
    }
    // 4-bit grey: packed pixels, and the palette kept.
    TTIFFGraphic grey;
    // Three 4-bit pixels take 12 bits and a row is padded to whole bytes, so 0x12 0x30 is 1 2 3
    // and 0x45 0x60 is 4 5 6. A turn has to move half bytes and leave the padding behind.
    Load(grey, Picture(3, 2, 4, 1, 1, Bytes({0x12, 0x30, 0x45, 0x60})).Set(274, Short, {test.orientation}).Build());
    ASSERT_EQ(grey.PixelFormat(), TPixelFormat::pf4bit);
    const int storedGrey[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int y = 0; y < grey.Height(); ++y)
      for (int x = 0; x < grey.Width(); ++x) {
        const auto [storedX, storedY] = test.upright[std::size_t(y)][std::size_t(x)];
        // 17 spreads a 4-bit grey over 8 bits, with 15 becoming 255.
        EXPECT_EQ(PixelOf(grey, x, y), Grey(17 * storedGrey[storedY][storedX])) << test.orientation;
      }
  }
}

// A field that holds no number is taken as rows as stored.
TEST(TiffOrientation, AnOrientationOfTextIsTheDefault) {
  // The text "6" would mean a quarter turn if it were taken for a number, and the width would then
  // be 2 and not 3.
  TTiffFile file = Picture(3, 2, 8, 3, 2, Rgb8Rows()).Set(274, Ascii, {'6', 0});
  TTIFFGraphic graphic;
  Load(graphic, file.Build());
  ASSERT_EQ(graphic.Width(), 3);
  EXPECT_EQ(PixelOf(graphic, 2, 1), Rgb8Pixel(2, 1));
}

// A big picture stored sideways (row 0 on the right) turns a quarter clockwise
// after its strips, on several threads, are read: a rows watcher hears at once
// that no rows will come (no stored row is an upright one) and then nothing
// more, and the picture is upright. The same
// for half a turn, which keeps the size and the pixel memory.
TEST(TiffOrientation, ABigPictureStoredSidewaysIsTurnedAndNoRowIsReported) {
  for (const TBigCase& test : {TBigCase{"lzw", 5, 1, true, false}, TBigCase{"planes", 5, 2, true, true}}) {
    reader_testing::TRecordingWatcher watcher(BigPixel, 37);
    TTIFFGraphic graphic;
    graphic.SetRowsWatcher(&watcher);
    Load(graphic, BigPicture(test).Set(274, Short, {6}).Build());
    EXPECT_TRUE(watcher.counts.empty());
    // The watcher is told once that it can expect no rows, although the load itself succeeds.
    EXPECT_EQ(watcher.abandoned, 1);
    ASSERT_EQ(graphic.Width(), BigHeight);
    ASSERT_EQ(graphic.Height(), BigWidth);
    int wrong = 0;
    // Samples every seventh row and every fifth column. Upright (x, y) comes from stored (y,
    // BigHeight - 1 - x), so the top left corner is the stored bottom left one, as in the small
    // table for orientation 6.
    for (int y = 0; y < BigWidth; y += 7)
      for (int x = 0; x < BigHeight; x += 5)
        if (PixelOf(graphic, x, y) != BigPixel(y, BigHeight - 1 - x)) ++wrong;
    EXPECT_EQ(wrong, 0) << test.name;
  }
  reader_testing::TRecordingWatcher watcher(BigPixel, 37);
  TTIFFGraphic graphic;
  graphic.SetRowsWatcher(&watcher);
  Load(graphic, BigPicture({"lzw", 5, 1, true, false}).Set(274, Short, {3}).Build());
  EXPECT_TRUE(watcher.counts.empty());
  EXPECT_EQ(watcher.abandoned, 1);
  ASSERT_EQ(graphic.Width(), BigWidth);
  int wrong = 0;
  // Half a turn mirrors both axes: upright (0, 0) is the last pixel stored, (299, 1499).
  for (int y = 0; y < BigHeight; y += 7)
    for (int x = 0; x < BigWidth; x += 5)
      if (PixelOf(graphic, x, y) != BigPixel(BigWidth - 1 - x, BigHeight - 1 - y)) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST(TiffFields, ShortsAndLongsAndTheFirstOfSeveralValuesAreRead) {
  // Width as SHORT, BitsPerSample with three values whose others differ.
  TTiffFile file = Picture(3, 2, 8, 3, 2, Rgb8Rows()).Set(256, Short, {3}).Set(258, Short, {8, 16, 4});
  TTIFFGraphic graphic;
  Load(graphic, file.Build());
  // The last pixel of the picture: a wrong width or sample depth would move it or change its
  // colour.
  EXPECT_EQ(PixelOf(graphic, 2, 1), Rgb8Pixel(2, 1));
}

TEST(TiffPsdRegistration, ExtensionsReachTheirReadersInAnyCase) {
  // The lookups below search the registered formats, so registration comes first and the test does
  // not depend on another one having run.
  EnsureFormatsRegistered();
  for (const char* extension : {"tif", "TIF", "tiff", "Fax"})
    EXPECT_EQ(TPicture::FindFileFormat(extension)->graphicClass, &TTIFFGraphic::GraphicClass) << extension;
  for (const char* extension : {"psd", "PSD", "pdd"})
    EXPECT_EQ(TPicture::FindFileFormat(extension)->graphicClass, &TPSDGraphic::GraphicClass) << extension;
  EXPECT_EQ(TPicture::FindFileFormat("tif")->description, "PC TIF images");
  EXPECT_EQ(TPicture::FindFileFormat("psd")->description, "Photoshop images");
  // The table's order: TIFF's three extensions right after the Targa ones, PSD's after SGI's.
  std::vector<std::string> extensions;
  FileFormatList()->ListExtensions(extensions);
  // Gives the place of an extension in the list, or end() if it is missing, so that places can be
  // compared directly.
  auto at = [&](const char* extension) { return std::find(extensions.begin(), extensions.end(), extension); };
  // Asserted because the next lines step forward from this place, which is undefined from end().
  ASSERT_NE(at("tiff"), extensions.end());
  EXPECT_EQ(at("tif"), at("tiff") + 1);
  EXPECT_EQ(at("fax"), at("tiff") + 2);
  EXPECT_EQ(at("pdd"), at("psd") + 1);
  // These two fix the relative order alone: other formats may stand between TIFF, PSD and PNG.
  EXPECT_LT(at("fax"), at("psd"));
  EXPECT_LT(at("psd"), at("png"));
}

}  // namespace

namespace {

// Every input the fuzz target once crashed on loads or is refused cleanly.
TEST(TiffCrashers, LoadOrRefuseCleanly) {
  const std::filesystem::path folder = std::filesystem::path(TAVRUNE_SOURCE_DIR) / "tests/crashers/tiff";
  int files = 0;
  // Goes through the folder itself and not its subfolders. It throws if the folder does not exist,
  // which fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The parentheses around the first iterator keep the line from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TTIFFGraphic graphic;
    try {
      // Loading is as good as a refusal here. The handlers list the errors a damaged file may
      // raise; an exception of another type, or a crash, fails the test.
      Load(graphic, bytes);
    } catch (const EInvalidGraphic&) {
    } catch (const EReadError&) {
    } catch (const EColorConversionError&) {
    } catch (const EOutOfMemory&) {
    } catch (const EDecodeError&) {
    }
    ++files;
  }
  // Without this an empty folder would let the test pass without having loaded a single file.
  EXPECT_GT(files, 0);
}

}  // namespace
