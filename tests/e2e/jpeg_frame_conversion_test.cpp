// JPEG sources of every frame kind through the real binary: the header must say
// what the stream holds, and dcmtk and pydicom (with GDCM) must decode the file
// to the pixels of an independent decode of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "e2e/e2e_support.h"
#include "graphics/jpeg_frame.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

namespace {

// One row of the table: the first five fields say how the picture is compared, the others are the
// values expected in the report. The test is named after source up to its first dot, so that part
// must be unique among the rows.
struct TFrameCase {
  const char* source;          // written by make_jpegs.py
  const char* reference;       // the source itself (decoded by Pillow) or its .npy samples
  int bits;                    // sample precision
  int tolerance;               // largest difference from the reference
  bool byteForByte;            // the fragment is the source unchanged
  const char* transferSyntax;
  int samplesPerPixel;
  const char* photometric;
  int bitsAllocated;
  int bitsStored;
  int highBit;
};

// Builds a piece of the script's JSON report, such as "Rows": 48, and has to match its spacing
// exactly. The value goes in as it is, so texts pass through Quoted first while numbers and null
// do not.
std::string Field(const std::string& name, const std::string& value) { return "\"" + name + "\": " + value; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void MakeSources(const TavruneFolder& folder) {
  // The sources folder is not created here; the script gets its path and has to make it.
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_jpegs.py").string() + " '" +
                       (folder / "sources").string() + "'");
  // A failing ASSERT leaves this helper, not the test that called it; the test then stops at its
  // own check of the conversion.
  ASSERT_EQ(made.exitStatus, 0) << made.output;
}

testing_support::ProcessResult ConvertSource(const TavruneFolder& folder, const std::string& source) {
  return e2e::ConvertToOutput(folder, folder / "sources" / source, "FRAME-1");
}

// Needs out.dcm from ConvertSource and the reference in sources. Besides returning the report it
// has the script write fragment.bin, which the tests read afterwards. Error output is dropped so
// that decoder messages do not mix with the report.
std::string CheckOutput(const TavruneFolder& folder, const std::string& reference, int bits) {
  auto checked = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/check_jpeg_dicom.py").string() + " '" +
                          (folder / "out.dcm").string() + "' '" + (folder / "sources" / reference).string() + "' " +
                          std::to_string(bits) + " '" + (folder / "fragment.bin").string() + "' 2>/dev/null");
  EXPECT_EQ(checked.exitStatus, 0) << checked.output;
  return checked.output;
}

// A difference field holds a number at most the tolerance (an error text fails).
void ExpectDifferenceAtMost(const std::string& report, const std::string& decoder, int tolerance) {
  // The closing quote and colon belong to the search, so "dcmtk" does not hit the field
  // "dcmtk_vs_pydicom".
  std::size_t at = report.find("\"" + decoder + "\": ");
  ASSERT_NE(at, std::string::npos) << report;
  // The 4 covers two quotes, the colon and the space: for dcmtk, 5 + 4 = 9 characters are skipped
  // and the value comes next.
  std::string value = report.substr(at + decoder.size() + 4);
  // A null or a quoted error text does not start with a digit and fails here, where stoi would
  // throw.
  ASSERT_TRUE(!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) << decoder << ": " << report;
  // stoi stops at the first character that is no digit, so the rest of the report after the number
  // does no harm.
  EXPECT_LE(std::stoi(value), tolerance) << decoder << ": " << report;
}

class JpegFrameConversion : public testing::TestWithParam<TFrameCase> {};

TEST_P(JpegFrameConversion, HeaderTellsTheFrameAndPixelsMatch) {
  const TFrameCase& frameCase = GetParam();
  TavruneFolder folder;
  // Each case makes the whole set of sources in a folder of its own, so the cases do not depend on
  // one another or on their order.
  MakeSources(folder);
  auto run = ConvertSource(folder, frameCase.source);
  // Without out.dcm the checks below would have nothing to read, so the test stops here.
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  std::string report = CheckOutput(folder, frameCase.reference, frameCase.bits);
  EXPECT_NE(report.find(Field("TransferSyntaxUID", Quoted(frameCase.transferSyntax))), std::string::npos) << report;
  EXPECT_NE(report.find(Field("SamplesPerPixel", std::to_string(frameCase.samplesPerPixel))), std::string::npos)
      << report;
  EXPECT_NE(report.find(Field("PhotometricInterpretation", Quoted(frameCase.photometric))), std::string::npos)
      << report;
  // The three fields are searched as one text, so they must stand side by side in this order in
  // the report.
  EXPECT_NE(report.find(Field("BitsAllocated", std::to_string(frameCase.bitsAllocated)) + ", " +
                        Field("BitsStored", std::to_string(frameCase.bitsStored)) + ", " +
                        Field("HighBit", std::to_string(frameCase.highBit))),
            std::string::npos)
      << report;
  // Planar Configuration belongs to colour pictures only.
  EXPECT_NE(report.find(Field("PlanarConfiguration", frameCase.samplesPerPixel == 3 ? "0" : "null")),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(Field("Rows", "48") + ", " + Field("Columns", "64")), std::string::npos) << report;
  ExpectDifferenceAtMost(report, "dcmtk", frameCase.tolerance);
  ExpectDifferenceAtMost(report, "pydicom", frameCase.tolerance);
  // A null means that the report has no comparison of the two decoders. Where there is one they
  // must agree exactly, even in a case that allows a difference of 1 from the reference.
  if (report.find("\"dcmtk_vs_pydicom\": null") == std::string::npos) ExpectDifferenceAtMost(report, "dcmtk_vs_pydicom", 0);

  auto source = ReadFileBytes(folder / "sources" / frameCase.source);
  auto fragment = ReadFileBytes(folder / "fragment.bin");
  if (frameCase.byteForByte) {
    // A DICOM fragment has an even length, so an odd source is followed by one padding byte: 1001
    // bytes become 1002. The size is asserted first because the comparison below walks the
    // fragment for the full length of the source.
    ASSERT_EQ(fragment.size(), source.size() + source.size() % 2);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), fragment.begin()));
  } else {
    // A progressive source arrives as a sequential stream of the same size of picture.
    TJpegFrame rewritten = InspectJpegFrame(fragment);
    EXPECT_TRUE(rewritten.found);
    // The rewritten stream is judged by its frame header, since its bytes cannot equal those of
    // the progressive source; the pixels were compared above with tolerance 0.
    EXPECT_EQ(rewritten.marker, SofBaseline);
    EXPECT_EQ(rewritten.width, 64);
    EXPECT_EQ(rewritten.height, 48);
  }
}

// The syntax follows the kind of frame, not just the precision: extended8 has 8 bits like baseline
// yet expects .51. Progressive rows expect .50 because they are rewritten as baseline. Samples of
// 12 bits are stored in 16, with the high bit at 12 - 1 = 11.
INSTANTIATE_TEST_SUITE_P(
    Frames, JpegFrameConversion,
    testing::Values(
        TFrameCase{"baseline.jpg", "baseline.jpg", 8, 0, true, "1.2.840.10008.1.2.4.50", 3, "YBR_FULL_422", 8, 8, 7},
        TFrameCase{"grey.jpg", "grey.jpg", 8, 0, true, "1.2.840.10008.1.2.4.50", 1, "MONOCHROME2", 8, 8, 7},
        TFrameCase{"rgb.jpg", "rgb.jpg", 8, 0, true, "1.2.840.10008.1.2.4.50", 3, "RGB", 8, 8, 7},
        TFrameCase{"extended8.jpg", "extended8.jpg", 8, 0, true, "1.2.840.10008.1.2.4.51", 3, "YBR_FULL_422", 8, 8, 7},
        // The reference is the exact inverse DCT; integer decoders may round one step apart.
        TFrameCase{"extended12.jpg", "extended12.npy", 12, 1, true, "1.2.840.10008.1.2.4.51", 1, "MONOCHROME2", 16, 12,
                   11},
        TFrameCase{"lossless16.jpg", "lossless16.npy", 16, 0, true, "1.2.840.10008.1.2.4.70", 1, "MONOCHROME2", 16, 16,
                   15},
        TFrameCase{"lossless_rgb.jpg", "lossless_rgb.npy", 8, 0, true, "1.2.840.10008.1.2.4.57", 3, "RGB", 8, 8, 7},
        TFrameCase{"progressive.jpg", "progressive.jpg", 8, 0, false, "1.2.840.10008.1.2.4.50", 3, "YBR_FULL_422", 8, 8,
                   7},
        TFrameCase{"grey_progressive.jpg", "grey_progressive.jpg", 8, 0, false, "1.2.840.10008.1.2.4.50", 1,
                   "MONOCHROME2", 8, 8, 7}),
    [](const testing::TestParamInfo<TFrameCase>& info) {
      std::string name = info.param.source;
      // GoogleTest takes letters, digits and underscores in a test name, so the extension with its
      // dot is cut off: lossless_rgb.jpg gives lossless_rgb.
      return name.substr(0, name.find('.'));
    });

// The reason is the text expected right after "not supported : " in the log; more may follow it.
struct TRefusedCase {
  const char* source;
  const char* reason;
};

class RefusedJpegFrame : public testing::TestWithParam<TRefusedCase> {};

TEST_P(RefusedJpegFrame, EndsWith1999AndSaysWhyAtTheDefaultLevel) {
  TavruneFolder folder;
  MakeSources(folder);
  auto run = ConvertSource(folder, GetParam().source);
  EXPECT_EQ(run.exitStatus, StatusFailed);
  // A refused source must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "out.dcm"));
  std::string log = folder.LogText();
  // The test writes no settings, so the message has to get through at the level the converter
  // starts with. The path is part of the text, which tells the user which source was refused.
  EXPECT_NE(log.find(" | E | JPEG source(" + (folder / "sources" / GetParam().source).string() +
                     ") not supported : " + GetParam().reason),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Frames, RefusedJpegFrame,
                         testing::Values(TRefusedCase{"arithmetic.jpg", "arithmetic coding"},
                                         TRefusedCase{"cmyk.jpg", "four components (CMYK)"},
                                         TRefusedCase{"hierarchical.jpg", "a hierarchical frame"}),
                         [](const testing::TestParamInfo<TRefusedCase>& info) {
                           std::string name = info.param.source;
                           return name.substr(0, name.find('.'));
                         });

// The position of the second start-of-scan marker of a progressive stream.
std::size_t SecondScan(const std::vector<std::uint8_t>& stream) {
  int seen = 0;
  // Inside coded picture data an FF byte is followed by 00 or a restart marker, so the pair FF DA
  // does not turn up there by chance. Writing at + 1 < size also keeps an empty stream from
  // wrapping below zero.
  for (std::size_t at = 0; at + 1 < stream.size(); ++at)
    if (stream[at] == 0xFF && stream[at + 1] == 0xDA && ++seen == 2) return at;
  // The length of the stream means that there is no second scan; the caller must check for it
  // before inserting.
  return stream.size();
}

// A progressive stream that only ends early (a transfer cut short) becomes a
// baseline stream of what it holds, which every decoder reads, with a warning.
TEST(JpegFrameConversion, CutProgressiveIsRewrittenAsBaselineWithAWarning) {
  TavruneFolder folder;
  // make_jpegs.py is not run in this test, so the folder has to be made by hand.
  std::filesystem::create_directory(folder / "sources");
  // Two colour ramps and an XOR pattern give the picture enough detail for its later scans to
  // carry data. The values are turned to 8 bits after the division, as x * 255 reaches 162945
  // before it. The path is passed as an argument, outside the quoted program.
  auto made = RunShell("/usr/bin/python3 -c \"import numpy, sys; from PIL import Image; "
                       "y, x = numpy.mgrid[0:480, 0:640]; "
                       "p = numpy.dstack([(x * 255) // 639, (y * 255) // 479, ((x ^ y) * 3) & 255]).astype(numpy.uint8); "
                       "Image.fromarray(p).save(sys.argv[1], quality=90, progressive=True)\" '" +
                       (folder / "sources" / "whole.jpg").string() + "'");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto progressive = ReadFileBytes(folder / "sources" / "whole.jpg");
  // Makes sure that the source really is progressive; a baseline file would be passed on unchanged
  // and the test would prove nothing.
  ASSERT_EQ(InspectJpegFrame(progressive).marker, SofProgressive);
  // Multiplied before dividing, so 1001 bytes leave 750. The cut keeps the headers and the early
  // scans, enough for the full picture size.
  progressive.resize(progressive.size() * 3 / 4);
  testing_support::WriteFileBytes(folder / "sources" / "cut.jpg", progressive);
  auto run = ConvertSource(folder, "cut.jpg");
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  // The cut file is its own reference: what counts is what the shortened stream shows, not the
  // whole picture.
  std::string report = CheckOutput(folder, "cut.jpg", 8);
  EXPECT_NE(report.find(Field("TransferSyntaxUID", Quoted("1.2.840.10008.1.2.4.50"))), std::string::npos) << report;
  EXPECT_NE(report.find(Field("Rows", "480") + ", " + Field("Columns", "640")), std::string::npos) << report;
  // The file holds the coefficients the cut stream never reached as zero; libjpeg,
  // reading the cut stream itself, guesses the lowest of them from the neighbouring
  // blocks, a few steps away.
  ExpectDifferenceAtMost(report, "dcmtk", 10);
  ExpectDifferenceAtMost(report, "pydicom", 10);
  // The warning alone does not prove the rewriting, so the frame in the written file is looked at
  // as well.
  EXPECT_EQ(InspectJpegFrame(ReadFileBytes(folder / "fragment.bin")).marker, SofBaseline);
  EXPECT_NE(folder.LogText().find(" | W | Progressive JPEG(" + (folder / "sources" / "cut.jpg").string() +
                                  ") ends before its last scan; rewritten as sequential with what it holds"),
            std::string::npos)
      << folder.LogText();
}

TEST(JpegFrameConversion, DamagedProgressiveKeepsItsBytesAndItsOwnSyntax) {
  TavruneFolder folder;
  MakeSources(folder);
  // Stray bytes before a scan: libjpeg reads it only with a warning of damage, so it is not rewritten.
  auto progressive = ReadFileBytes(folder / "sources" / "progressive.jpg");
  const std::size_t secondScan = SecondScan(progressive);
  // Guards the insertion: at the end of the stream the bytes would follow the picture and damage
  // no scan.
  ASSERT_LT(secondScan, progressive.size());
  // The three bytes land between the data of the first scan and the FF DA of the second, so both
  // scans stay complete and just the gap between them is wrong.
  progressive.insert(progressive.begin() + static_cast<std::ptrdiff_t>(secondScan), {0x00, 0x11, 0x22});
  testing_support::WriteFileBytes(folder / "sources" / "damaged.jpg", progressive);
  auto run = ConvertSource(folder, "damaged.jpg");
  ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
  // The pixels are not compared here, so the plain probe is enough; it also saves the fragment for
  // the check below.
  std::string probe = e2e::ProbeDicom(folder / "out.dcm", folder / "fragment.bin");
  // .55 is the progressive syntax. As the bytes are kept, the header must name that and not the
  // baseline syntax of a rewritten stream.
  EXPECT_NE(probe.find("\"TransferSyntaxUID\": \"1.2.840.10008.1.2.4.55\""), std::string::npos) << probe;
  auto fragment = ReadFileBytes(folder / "fragment.bin");
  ASSERT_EQ(fragment.size(), progressive.size() + progressive.size() % 2);
  // The stray bytes must be in the file too, as progressive already holds them.
  EXPECT_TRUE(std::equal(progressive.begin(), progressive.end(), fragment.begin()));
  EXPECT_NE(folder.LogText().find(" | W | Progressive JPEG(" + (folder / "sources" / "damaged.jpg").string() +
                                  ") cannot be rewritten as sequential"),
            std::string::npos)
      << folder.LogText();
}

}  // namespace
