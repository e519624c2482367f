/*
 * Checks the message that tells where a JPEG header stops or goes wrong. The table joins a few
 * small segments, whole or cut short, and compares the text from JpegHeaderProblem word for word,
 * byte positions included. An empty text means that the header is complete up to its first scan.
 */
#include "run/jpeg_header_problem.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Join(std::initializer_list<TBytes> parts) { return testing_support::JoinBytes(parts); }

const TBytes Soi = {0xFF, 0xD8};
// A segment's length counts its own two bytes but not the marker: 6 here, 8 bytes in all. After
// the 2 bytes of Soi, the next segment therefore starts at byte 10.
const TBytes App0 = {0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
// 13 bytes with a stated length of 11, so Soi, App0 and Sof0 make 2 + 8 + 13 = 23. Changing the
// size of one of these segments shifts the positions in the expected texts.
const TBytes Sof0 = {0xFF, 0xC0, 0x00, 0x0B, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
const TBytes Sos = {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0};

struct THeaderCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  TBytes bytes;
  std::string problem;
};

class JpegHeaderProblems : public testing::TestWithParam<THeaderCase> {};

TEST_P(JpegHeaderProblems, SayWhereTheHeaderEndsOrBreaks) {
  EXPECT_EQ(JpegHeaderProblem(GetParam().bytes), GetParam().problem);
}

// Cut segments are counted from the length field on: 7 bytes of Sof0 less the 2 of its marker
// leave 5 of 11, and 5 bytes of Sos leave 3 of 8. A length of 1 cannot be right, as the field
// alone takes 2.
INSTANTIATE_TEST_SUITE_P(
    Table, JpegHeaderProblems,
    testing::Values(
        THeaderCase{"empty", {}, "the file holds 0 bytes, no JPEG start-of-image marker"},
        THeaderCase{"png", {0x89, 'P', 'N', 'G'}, "the file starts with 0x89 0x50, not a JPEG start-of-image marker"},
        THeaderCase{"only_soi", Soi, "the file ends after its 2 bytes, before the frame header"},
        THeaderCase{"after_frame", Join({Soi, App0, Sof0}), "the file ends after its 23 bytes, before the first scan"},
        THeaderCase{"inside_marker", Join({Soi, App0, {0xFF}}), "the file ends after its 11 bytes, before the frame header"},
        THeaderCase{"inside_length", Join({Soi, App0, {0xFF, 0xC0, 0x00}}),
                    "the file ends inside the frame header (SOF0) marker at byte 10"},
        THeaderCase{"inside_frame", Join({Soi, App0, TBytes(Sof0.begin(), Sof0.begin() + 7)}),
                    "the file ends inside the frame header (SOF0) segment at byte 10: 5 of its 11 bytes are there"},
        THeaderCase{"inside_scan_header", Join({Soi, Sof0, TBytes(Sos.begin(), Sos.begin() + 5)}),
                    "the file ends inside the scan header (SOS) segment at byte 15: 3 of its 8 bytes are there"},
        THeaderCase{"length_one", Join({Soi, {0xFF, 0xFE, 0x00, 0x01}}),
                    "the comment (COM) segment at byte 2 states a length of 1"},
        THeaderCase{"stray_byte", Join({Soi, App0, {0x00}, Sof0}),
                    "byte 10 (0x00) is not a marker where the next segment starts"},
        THeaderCase{"end_before_scan", Join({Soi, Sof0, {0xFF, 0xD9}}),
                    "the end-of-image marker at byte 15 comes before any scan"},
        THeaderCase{"scan_without_frame", Join({Soi, Sos}), "the scan header at byte 2 comes before any frame header"},
        // Fill bytes and restart markers on the way are no fault; a complete
        // header leaves the question to what its segments hold.
        THeaderCase{"complete", Join({Soi, {0xFF, 0xFF}, App0, {0xFF, 0xD0}, Sof0, Sos, {0x12, 0xFF, 0xD9}}), ""}),
    [](const testing::TestParamInfo<THeaderCase>& info) { return std::string(info.param.name); });

}  // namespace
