/*
 * Runs MendJpegStream on small hand-built streams and compares the mended bytes and the change
 * messages exactly. An empty result means that nothing was mended, either because the stream is
 * sound or because its fault is left to the decoder. The segments carry filler instead of real
 * tables, so the cases turn on marker codes, lengths and positions. The messages quote byte
 * counts, so resizing a shared segment changes the expected texts.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

#include "graphics/jpeg_mend.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Join(std::initializer_list<TBytes> parts) { return testing_support::JoinBytes(parts); }

// Here length is the value stated in the segment, which includes its own two bytes. The whole
// segment takes 2 + length bytes: a length of 11 gives 13 bytes, nine of them fill.
TBytes Segment(std::uint8_t code, std::size_t length, std::uint8_t fill) {
  TBytes segment = {0xFF, code, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)};
  segment.resize(2 + length, fill);
  return segment;
}

const TBytes Soi = {0xFF, 0xD8};
const TBytes Eoi = {0xFF, 0xD9};
const TBytes Frame = Segment(0xC0, 11, 1);
const TBytes Tables = Segment(0xDB, 67, 2);
const TBytes Scan = Segment(0xDA, 8, 3);
// Coded data with a stuffed zero and a restart marker, which belong to the scan.
const TBytes Coded = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};

TEST(JpegMend, SoundStreamsAreLeftAsTheyAre) {
  // Extra 0xFF bytes before a marker are legal fill and must not be reported as stray. The same
  // list accepts zeros after the end of image and a second scan.
  const TBytes fills = {0xFF, 0xFF};
  for (const TBytes& sound : {Join({Soi, Segment(0xE0, 16, 'J'), Tables, Frame, Scan, Coded, Eoi}),
                              Join({Soi, Tables, fills, Frame, Scan, Coded, Eoi, {0, 0, 0}}),
                              Join({Soi, Tables, Frame, Scan, Coded, Segment(0xDA, 8, 4), Coded, Eoi})}) {
    const TJpegMend mend = MendJpegStream(sound, true);
    EXPECT_TRUE(mend.mended.empty());
    EXPECT_TRUE(mend.changes.empty());
  }
}

TEST(JpegMend, EachFaultIsMendedAndTheCodedDataKept) {
  struct TCase {
    const char* name;
    TBytes damaged;
    TBytes mended;
    std::string change;
  };
  const TBytes hello = {'h', 'e', 'l', 'l', 'o'};
  TBytes shortApp14 = Segment(0xEE, 14, 'A');
  // Lowers only the stated length and keeps all 16 bytes, so the last one falls outside the
  // segment.
  shortApp14[3] = 13;
  // The same five text bytes are dropped after the start of image but kept after a comment, whose
  // length grows from 6 to 11. The quoted positions count from the start of the damaged stream: 2
  // + 69 = 71 after the tables, and 2 + 69 + 13 + 10 + 7 = 101 for the whole cut stream.
  const TCase cases[] = {
      {"cut_in_scan", Join({Soi, Tables, Frame, Scan, Coded}), Join({Soi, Tables, Frame, Scan, Coded, Eoi}),
       "the stream stops inside its scan after 101 bytes; an end-of-image marker added"},
      {"stray_after_tables", Join({Soi, Tables, {0xFF, 0x00, 0x00, 0x02}, Frame, Scan, Coded, Eoi}),
       Join({Soi, Tables, Frame, Scan, Coded, Eoi}), "4 bytes outside any segment dropped at byte 71"},
      {"stray_after_soi", Join({Soi, hello, Tables, Frame, Scan, Coded, Eoi}),
       Join({Soi, Tables, Frame, Scan, Coded, Eoi}), "5 bytes outside any segment dropped at byte 2"},
      {"text_after_comment", Join({Soi, Segment(0xFE, 6, 'c'), hello, Frame, Scan, Coded, Eoi}),
       Join({Soi, {0xFF, 0xFE, 0x00, 0x0B, 'c', 'c', 'c', 'c'}, hello, Frame, Scan, Coded, Eoi}),
       "the COM segment's length corrected from 6 to 11: the next marker stands 5 bytes after its stated end"},
      {"app14_one_byte_short", Join({Soi, shortApp14, Frame, Scan, Coded, Eoi}),
       Join({Soi, Segment(0xEE, 14, 'A'), Frame, Scan, Coded, Eoi}),
       "the APP14 segment's length corrected from 13 to 14: the next marker stands 1 bytes after its stated end"},
  };
  for (const TCase& test : cases) {
    const TJpegMend mend = MendJpegStream(test.damaged, true);
    EXPECT_EQ(mend.mended, test.mended) << test.name;
    EXPECT_EQ(mend.changes, std::vector<std::string>{test.change}) << test.name;
  }
}

TEST(JpegMend, ACutScanIsLeftOpenWhenAskedAndABrokenHeaderIsNotGuessed) {
  EXPECT_TRUE(MendJpegStream(Join({Soi, Tables, Frame, Scan, Coded}), false).mended.empty());
  // A header segment that runs past the end, no SOI, no scan: the decoder names the fault.
  TBytes cutHeader = Join({Soi, Tables, Frame});
  // The frame segment still states 11 bytes but only 8 of them are left.
  cutHeader.resize(cutHeader.size() - 3);
  for (const TBytes& broken : {cutHeader, Join({Tables, Frame, Scan, Coded}), Join({Soi, Tables, Frame, Eoi}), TBytes{}})
    EXPECT_TRUE(MendJpegStream(broken, true).mended.empty());
}

}  // namespace
