// Damaged, refused and oddly named sources through the real binary: a refusal
// gives the reader's reason right after the failure line, a picture with data
// that ran short converts with a warning, and a JPEG stream that common
// decoders stop on is mended so that dcmtk and pydicom decode the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

// One generated source with its expected exit status, log lines and picture. Empty lines are a
// demand of their own: the log may then hold no warning and no error.
struct TDamagedCase {
  const char* source;  // written by make_damaged.py
  int status;
  // Texts of the lines that must follow each other in the log, "%s" standing for
  // the source's path; the first is searched for, the others are the next lines.
  std::vector<std::string> lines;
  // The sound source whose picture the output must decode to, if any.
  const char* reference = nullptr;
  // The largest mean difference per sample from it (the JPEG coding's loss).
  double tolerance = 1.0;
};

// Only the first "%s" is replaced; a text without one comes back unchanged. "W | Picture(%s) not
// loaded" with the path /t/a.tif becomes "W | Picture(/t/a.tif) not loaded".
std::string WithPath(std::string text, const std::string& path) {
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, path);
}

// The log's lines from the one holding `first` on, without their time stamps.
std::vector<std::string> LinesFrom(const std::string& log, const std::string& first, std::size_t count) {
  // The result is empty when `first` is not in the log and shorter than `count` when the log ends
  // early, so callers have to check its size before indexing.
  std::vector<std::string> lines;
  std::size_t at = log.find(first);
  if (at == std::string::npos) return lines;
  // The match lies inside a line, after the time stamp. Searching back for the previous line feed
  // finds where that line starts; without one it is the log's first line and starts at 0.
  at = log.rfind('\n', at);
  at = at == std::string::npos ? 0 : at + 1;
  while (lines.size() < count && at < log.size()) {
    const std::size_t end = log.find("\r\n", at);
    // On a last line without a line end, `end` is npos and the oversized length is cut at the end
    // of the log.
    const std::string line = log.substr(at, end - at);
    // The 22 characters are the time stamp and its separator, so what is left starts with the
    // level, as in "W | ". A shorter line is kept whole because substr throws when its start lies
    // past the end.
    lines.push_back(line.size() > 22 ? line.substr(22) : line);
    // Must come before the step to the next line: npos + 2 wraps round to 1 and would read the log
    // again from its start.
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return lines;
}

// Uses EXPECT throughout, so a failure in one decoder does not hide what the others report.
void ExpectDecodedByDcmtkAndPydicom(const TavruneFolder& folder) {
  auto decoded = e2e::DecodeOutput(folder);
  EXPECT_EQ(decoded.exitStatus, 0) << decoded.output;
  // dcmdjpeg has to decompress the pixel data to write plain.dcm, so a stream its decoder stops on
  // shows in the exit status.
  auto djpeg = RunShell("dcmdjpeg '" + (folder / "out.dcm").string() + "' '" + (folder / "plain.dcm").string() + "'");
  EXPECT_EQ(djpeg.exitStatus, 0) << djpeg.output;
  // Reading pixel_array is what makes pydicom decode; dcmread alone would accept a broken stream.
  auto pydicom = RunShell("/usr/bin/python3 -c \"import sys, pydicom; a = pydicom.dcmread(sys.argv[1]).pixel_array; "
                          "print(a.shape)\" '" + (folder / "out.dcm").string() + "' 2>&1");
  EXPECT_EQ(pydicom.exitStatus, 0) << pydicom.output;
}

class DamagedSource : public testing::TestWithParam<TDamagedCase> {};

// Checks the exit status and the log for every case, then decodes the output of the converted ones
// and compares it where a reference is named.
TEST_P(DamagedSource, LogsItsReasonOrWarningAndDecodesWhereItConverts) {
  const TDamagedCase& test = GetParam();
  TavruneFolder folder;
  // The script is given only the target directory, so it runs the same way for each case and the
  // case picks its file afterwards.
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_damaged.py").string() + " '" +
                       (folder / "sources").string() + "'");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  const std::string path = (folder / "sources" / test.source).string();
  auto run = e2e::ConvertToOutput(folder, path, "DAMAGED-1");
  const std::string log = folder.LogText();
  EXPECT_EQ(run.exitStatus, test.status) << log;
  // This branch is for sound sources. Where lines are listed, the log is checked for those lines
  // and not for further warnings elsewhere.
  if (test.lines.empty()) {
    EXPECT_EQ(log.find(" | W | "), std::string::npos) << log;
    EXPECT_EQ(log.find(" | E | "), std::string::npos) << log;
  }
  std::vector<std::string> expected;
  for (const std::string& line : test.lines) expected.push_back(WithPath(line, path));
  // front() must not be called on an empty vector, so a case without lines gets an empty result
  // and passes the size check below with 0 against 0.
  std::vector<std::string> found = expected.empty() ? expected : LinesFrom(log, expected.front(), expected.size());
  ASSERT_EQ(found.size(), expected.size()) << log;
  // rfind with position 0 can match only at the start, which makes this a prefix test. An expected
  // text may therefore stop before a part that varies, as "converted with damaged data : rows "
  // does.
  for (std::size_t index = 0; index < expected.size(); ++index)
    EXPECT_EQ(found[index].rfind(expected[index], 0), 0u) << found[index] << "\n" << log;
  // Of the cases that fail, only cut_in_header.jpg has ".j" in its name. The others are refused by
  // the picture reader, which must not add the JPEG line.
  const bool jpegInvolved = std::string(test.source).find(".j") != std::string::npos;
  if (test.status == StatusFailed && !jpegInvolved) {
    EXPECT_EQ(log.find("JPEG image data not ready"), std::string::npos);
  }
  // A refused source has no output to decode.
  if (test.status != StatusConverted) return;
  ExpectDecodedByDcmtkAndPydicom(folder);
  // Without a reference the case only requires that the decoders accept the output. decoded.png
  // comes from the DecodeOutput call made in the helper above.
  if (test.reference != nullptr) {
    const e2e::TPictureDifference difference =
        e2e::ComparePictures(folder / "sources" / test.reference, folder / "decoded.png");
    EXPECT_LT(difference.mean, test.tolerance);
  }
}

// First line of a picture refusal. The cases list the reader's reason as the second text, so it
// has to be the very next line in the log.
const std::string Failed = "W | Load GetImageFromFile(%s) failed";
// Ends in a blank because the cases append the description of the repair to it directly.
const std::string Mended = "W | JPEG source(%s) mended : ";

// Some figures in the texts can be worked out. In pal8_offset.bmp the palette starts at byte 54
// and has 252 colours of 4 bytes, so the pixels begin at 54 + 252 * 4 = 1062. In
// rows_per_strip_too_large.tif, 13 strips of 29 rows cover at most 377 rows, far from the
// 2147483649 the file claims. The tolerance stays at 1.0 for the mended JPEG streams and is raised
// to 3.0 or 4.0 for pictures that are coded anew.
INSTANTIATE_TEST_SUITE_P(
    Sources, DamagedSource,
    testing::Values(
        TDamagedCase{"compression_12345.tif", StatusFailed,
                     {Failed, "W | Picture(%s) not loaded : Cannot load image. The compression scheme is not "
                              "supported for TIF/TIFF files. (Compression 12345)"}},
        TDamagedCase{"depth_64.psd", StatusFailed,
                     {Failed, "W | Picture(%s) not loaded : Color depth is invalid. Bits per sample must be 1, 2, 4, 8, "
                              "or 16. (64 bits per sample)"}},
        TDamagedCase{"damaged_deflate.tif", StatusFailed,
                     {Failed, "W | Picture(%s) not loaded : Cannot load image. Compression error found in TIF/TIFF "
                              "file."}},
        TDamagedCase{"strips_past_the_end.tif", StatusFailed,
                     {Failed, "W | Picture(%s) not loaded : Cannot load image. Invalid or unexpected TIF/TIFF image "
                              "format. (none of the pixel data is in the file: rows 0 to 47 of 48 filled: the "
                              "uncompressed data of strip 0 is not in the file)"}},
        TDamagedCase{"group4_cut.tif", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : rows "}},
        TDamagedCase{"group4_whole.TIFF", StatusConverted, {}},
        TDamagedCase{"rows_per_strip_too_large.tif", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : RowsPerStrip 2147483649 does not fit the 13 "
                      "strips listed: read as 29 rows a strip, as their data shows"},
                     "rows_per_strip_too_large.png", 3.0},
        TDamagedCase{"cut.jpg", StatusConverted,
                     {Mended + "the stream stops inside its scan after "}},
        TDamagedCase{"ff00_after_app14.jpg", StatusConverted,
                     {Mended + "the APP14 segment's length corrected from 14 to 18"}, "whole.jpg"},
        TDamagedCase{"hello_after_comment.jpg", StatusConverted,
                     {Mended + "the COM segment's length corrected from 17 to 22"}, "whole.jpg"},
        TDamagedCase{"app13_short.jpg", StatusConverted,
                     {Mended + "the APP13 segment's length corrected from 26 to 42"}, "whole.jpg"},
        TDamagedCase{"app14_short.jpg", StatusConverted,
                     {Mended + "the APP14 segment's length corrected from 13 to 14"}, "whole.jpg"},
        TDamagedCase{"pal8_offset.bmp", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : the pixel data offset 54 points into the palette "
                      "of 252 colours; the pixels are read from byte 1062"},
                     "pal8.bmp", 4.0},
        TDamagedCase{"cut_in_header.jpg", StatusFailed,
                     {"E | Load ESFile image error : JPEG error #",
                      "W | JPEG source(%s) not readable : the file ends inside the frame header (SOF0) segment at "
                      "byte "}},
        TDamagedCase{"rle8_cut.bmp", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : rows 0 to 23 of 48 filled: the run-length data "
                      "ends at byte 551"},
                     "rle8_cut_bmp.png", 4.0},
        // Stored bottom-up: the data end in the 25th row from the bottom.
        TDamagedCase{"rle_cut.tga", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : rows 0 to 23 of 48 filled: the run-length data "
                      "ends at byte 4663"},
                     "rle_cut_tga.png", 4.0},
        TDamagedCase{"rle_cut.pcx", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : rows 24 to 47 of 48 filled: the run-length data "
                      "ends at byte 4062"},
                     "rle_cut_pcx.png", 4.0},
        TDamagedCase{"row_breaks.psd", StatusConverted,
                     {"W | Picture(%s) converted with damaged data : rows 20 to 20 of 48 filled: the run-length data "
                      "of row 20 of channel 1 expand to 9 of 64 bytes"},
                     "row_breaks_psd.png", 4.0},
        TDamagedCase{"rle8_whole.bmp", StatusConverted, {}, "rle8_whole.bmp", 4.0},
        TDamagedCase{"rle_whole.tga", StatusConverted, {}},
        TDamagedCase{"rle_whole.pcx", StatusConverted, {}},
        TDamagedCase{"whole.jpg", StatusConverted, {}, "whole.jpg"},
        TDamagedCase{"picture.jpeg", StatusConverted, {}, "whole.jpg"},
        TDamagedCase{"picture.JPE", StatusConverted, {}, "whole.jpg"},
        TDamagedCase{"picture.jfif", StatusConverted, {}, "whole.jpg"}),
    [](const testing::TestParamInfo<TDamagedCase>& info) {
      // The letter case is kept, so picture.jpeg, picture.JPE and picture.jfif give three
      // different test names.
      std::string name = info.param.source;
      for (char& character : name)
        if (!isalnum(static_cast<unsigned char>(character))) character = '_';
      return name;
    });

// A sound JPEG stream is written byte for byte, whatever its extension is called.
TEST(DamagedSource, SoundStreamsAreWrittenAsTheyAre) {
  TavruneFolder folder;
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_damaged.py").string() + " '" +
                       (folder / "sources").string() + "'");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  // Both passes write the same out.dcm and fragment.bin, so the fragment has to be read before the
  // next conversion.
  for (const char* name : {"whole.jpg", "picture.jfif"}) {
    auto run = e2e::ConvertToOutput(folder, folder / "sources" / name, "SOUND-1");
    ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
    // Called for the fragment.bin it leaves; the text it returns is not needed here.
    e2e::ProbeDicom(folder / "out.dcm", folder / "fragment.bin");
    std::vector<std::uint8_t> fragment = testing_support::ReadFileBytes(folder / "fragment.bin");
    const std::vector<std::uint8_t> source = testing_support::ReadFileBytes(folder / "sources" / name);
    // A fragment of odd length carries one byte of padding.
    if (fragment.size() == source.size() + 1 && fragment.back() == 0) fragment.pop_back();
    EXPECT_EQ(fragment, source) << name;
  }
  // Checked once after the loop, as the folder's log covers both runs.
  EXPECT_EQ(folder.LogText().find("mended"), std::string::npos);
}

}  // namespace
