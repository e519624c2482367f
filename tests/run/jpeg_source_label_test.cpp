// How each kind of JPEG frame is declared, and which are refused.
#include <gtest/gtest.h>

#include "run/jpeg_source_label.h"

namespace {

// A frame complete enough to be labelled, which the rows then spoil or alter one trait at a time.
// Width and height are set so that a row about something else is not refused for lacking them.
TJpegFrame MakeFrame(std::uint8_t marker, int precision, int components) {
  TJpegFrame frame;
  frame.found = true;
  frame.marker = marker;
  frame.precision = precision;
  frame.width = 64;
  frame.height = 48;
  frame.components = components;
  // Plain ids 1 to 4 say nothing about colour; the rows on RGB ids replace them with letters.
  for (int index = 0; index < 4; ++index) frame.componentIds[index] = static_cast<std::uint8_t>(index + 1);
  frame.scanFound = true;
  // Lossless frames get selection value 1, the one that leads to 1.2.840.10008.1.2.4.70; with 7
  // the expected syntax is 1.2.840.10008.1.2.4.57. The other processes use no such value.
  frame.selection = marker == SofLossless ? 1 : 0;
  return frame;
}

// One accepted frame and the whole label expected for it.
struct TLabelCase {
  const char* name;
  TJpegFrame frame;
  const char* transferSyntax;
  int samples;
  // 8 for a precision up to 8 bits and 16 above that: 6 bits take 8, while 10 and 12 bits take 16.
  int bitsAllocated;
  // The precision less one, as bits count from 0: 12 bits give 11, 6 bits give 5.
  int highBit;
  const char* photometric;
  bool progressive;
};

// The frame comes in by value, so a change stays within its row. A plain function pointer is
// enough because the lambdas in the tables capture nothing.
TJpegFrame With(TJpegFrame frame, void (*change)(TJpegFrame&)) {
  change(frame);
  return frame;
}

class JpegLabel : public testing::TestWithParam<TLabelCase> {};

// The second argument 1 keeps YCbCr as the declared colour; YCbCrFollowsTheColourSetting covers 0.
TEST_P(JpegLabel, SaysWhatTheFrameHolds) {
  const TLabelCase& row = GetParam();
  TJpegSourceLabel label = LabelJpegFrame(row.frame, 1);
  // Checked first, since a refused frame has an empty transfer syntax and the refusal text
  // explains the mismatches that follow.
  EXPECT_EQ(label.refusal, "");
  EXPECT_EQ(label.transferSyntaxUid, row.transferSyntax);
  EXPECT_EQ(label.samplesPerPixel, row.samples);
  EXPECT_EQ(label.bitsAllocated, row.bitsAllocated);
  EXPECT_EQ(label.highBit, row.highBit);
  EXPECT_EQ(label.photometricInterpretation, row.photometric);
  EXPECT_EQ(label.progressive, row.progressive);
}

// The SOF marker picks the transfer syntax, and for 0xC3 the selection value decides as well.
// Colour takes more evidence: three components count as YCbCr in the DCT processes and as RGB in
// the lossless one, unless JFIF, the Adobe transform or the component ids say otherwise. One
// component is MONOCHROME2 in each row that has it.
INSTANTIATE_TEST_SUITE_P(
    Frames, JpegLabel,
    testing::Values(
        TLabelCase{"baseline", MakeFrame(0xC0, 8, 3), "1.2.840.10008.1.2.4.50", 3, 8, 7, "YBR_FULL_422", false},
        TLabelCase{"grey", MakeFrame(0xC0, 8, 1), "1.2.840.10008.1.2.4.50", 1, 8, 7, "MONOCHROME2", false},
        TLabelCase{"adobe_rgb", With(MakeFrame(0xC0, 8, 3), [](TJpegFrame& f) { f.adobe = true; }),
                   "1.2.840.10008.1.2.4.50", 3, 8, 7, "RGB", false},
        TLabelCase{"adobe_ycbcr",
                   With(MakeFrame(0xC0, 8, 3), [](TJpegFrame& f) { f.adobe = true, f.adobeTransform = 1; }),
                   "1.2.840.10008.1.2.4.50", 3, 8, 7, "YBR_FULL_422", false},
        TLabelCase{"rgb_ids",
                   With(MakeFrame(0xC0, 8, 3),
                        [](TJpegFrame& f) { f.componentIds[0] = 'R', f.componentIds[1] = 'G', f.componentIds[2] = 'B'; }),
                   "1.2.840.10008.1.2.4.50", 3, 8, 7, "RGB", false},
        // JFIF means YCbCr whatever the ids or the Adobe marker say.
        TLabelCase{"jfif_over_rgb_ids",
                   With(MakeFrame(0xC0, 8, 3),
                        [](TJpegFrame& f) {
                          // Both hints towards RGB are set together, so the row shows JFIF winning
                          // over the two at once.
                          f.jfif = true, f.adobe = true;
                          f.componentIds[0] = 'R', f.componentIds[1] = 'G', f.componentIds[2] = 'B';
                        }),
                   "1.2.840.10008.1.2.4.50", 3, 8, 7, "YBR_FULL_422", false},
        TLabelCase{"extended8", MakeFrame(0xC1, 8, 3), "1.2.840.10008.1.2.4.51", 3, 8, 7, "YBR_FULL_422", false},
        TLabelCase{"extended12", MakeFrame(0xC1, 12, 1), "1.2.840.10008.1.2.4.51", 1, 16, 11, "MONOCHROME2", false},
        TLabelCase{"progressive", MakeFrame(0xC2, 8, 3), "1.2.840.10008.1.2.4.55", 3, 8, 7, "YBR_FULL_422", true},
        TLabelCase{"progressive12", MakeFrame(0xC2, 12, 1), "1.2.840.10008.1.2.4.55", 1, 16, 11, "MONOCHROME2", true},
        TLabelCase{"lossless_first_order", MakeFrame(0xC3, 16, 1), "1.2.840.10008.1.2.4.70", 1, 16, 15, "MONOCHROME2",
                   false},
        TLabelCase{"lossless_predictor7", With(MakeFrame(0xC3, 10, 1), [](TJpegFrame& f) { f.selection = 7; }),
                   "1.2.840.10008.1.2.4.57", 1, 16, 9, "MONOCHROME2", false},
        TLabelCase{"lossless_colour", MakeFrame(0xC3, 8, 3), "1.2.840.10008.1.2.4.70", 3, 8, 7, "RGB", false},
        TLabelCase{"lossless_jfif", With(MakeFrame(0xC3, 8, 3), [](TJpegFrame& f) { f.jfif = true; }),
                   "1.2.840.10008.1.2.4.70", 3, 8, 7, "YBR_FULL_422", false},
        TLabelCase{"lossless_6bit", MakeFrame(0xC3, 6, 1), "1.2.840.10008.1.2.4.70", 1, 8, 5, "MONOCHROME2", false}),
    [](const testing::TestParamInfo<TLabelCase>& info) { return std::string(info.param.name); });

// With the setting at 0 the same three-component frame that the table labels YBR_FULL_422 is
// declared RGB, and grey stays as it is. The table's tests run under the name Frames/JpegLabel, so
// this plain test can share the suite name.
TEST(JpegLabel, YCbCrFollowsTheColourSetting) {
  EXPECT_EQ(LabelJpegFrame(MakeFrame(0xC0, 8, 3), 0).photometricInterpretation, "RGB");
  EXPECT_EQ(LabelJpegFrame(MakeFrame(0xC0, 8, 1), 0).photometricInterpretation, "MONOCHROME2");
}

// One frame that must be turned down, with the exact reason.
struct TRefusalCase {
  const char* name;
  TJpegFrame frame;
  const char* refusal;
};

// A fixture of its own because a parameterized suite takes one parameter type, and these rows
// carry no label.
class JpegRefusal : public testing::TestWithParam<TRefusalCase> {};

TEST_P(JpegRefusal, NamesWhatNoTransferSyntaxCarries) {
  TJpegSourceLabel label = LabelJpegFrame(GetParam().frame, 1);
  EXPECT_EQ(label.refusal, GetParam().refusal);
  // A refused frame must not leave a usable transfer syntax behind.
  EXPECT_EQ(label.transferSyntaxUid, "");
}

// Each row breaks one condition. The hierarchical flag refuses even a 0xC0 frame that would
// otherwise pass. Precision limits depend on the process: 12 bits are refused for baseline yet
// accepted for extended, and lossless refuses 1 and 17 but takes 16. A lossless frame also needs
// its scan header, because the selection value is stored there. A height of 0 is legal in JPEG
// when a later DNL segment supplies it, but it leaves nothing to declare here.
INSTANTIATE_TEST_SUITE_P(
    Frames, JpegRefusal,
    testing::Values(
        TRefusalCase{"no_frame", TJpegFrame{}, "no JPEG frame header"},
        TRefusalCase{"arithmetic", MakeFrame(0xC9, 8, 3), "arithmetic coding, which no DICOM transfer syntax carries"},
        TRefusalCase{"arithmetic_progressive", MakeFrame(0xCA, 8, 3),
                     "arithmetic coding, which no DICOM transfer syntax carries"},
        TRefusalCase{"differential", With(MakeFrame(0xC5, 8, 1), [](TJpegFrame& f) { f.hierarchical = true; }),
                     "a hierarchical frame, which no DICOM transfer syntax carries"},
        TRefusalCase{"hierarchical_baseline", With(MakeFrame(0xC0, 8, 1), [](TJpegFrame& f) { f.hierarchical = true; }),
                     "a hierarchical frame, which no DICOM transfer syntax carries"},
        TRefusalCase{"cmyk", MakeFrame(0xC0, 8, 4), "four components (CMYK), which DICOM cannot describe"},
        TRefusalCase{"two_components", MakeFrame(0xC0, 8, 2), "2 components"},
        TRefusalCase{"no_components", MakeFrame(0xC0, 8, 0), "0 components"},
        TRefusalCase{"baseline12", MakeFrame(0xC0, 12, 1), "a precision of 12 bits"},
        TRefusalCase{"extended16", MakeFrame(0xC1, 16, 1), "a precision of 16 bits"},
        TRefusalCase{"lossless17", MakeFrame(0xC3, 17, 1), "a precision of 17 bits"},
        TRefusalCase{"lossless1", MakeFrame(0xC3, 1, 1), "a precision of 1 bits"},
        TRefusalCase{"height_in_dnl", With(MakeFrame(0xC0, 8, 1), [](TJpegFrame& f) { f.height = 0; }),
                     "a frame without width or height"},
        TRefusalCase{"lossless_without_scan", With(MakeFrame(0xC3, 8, 1), [](TJpegFrame& f) { f.scanFound = false; }),
                     "no scan header"},
        TRefusalCase{"lossless_selection0", With(MakeFrame(0xC3, 8, 1), [](TJpegFrame& f) { f.selection = 0; }),
                     "lossless selection value 0"}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
