// Videos declare what their streams hold: clips made here with ffmpeg, of other
// sizes, rates and lengths than the settings, are converted by the real binary
// and the file's Rows, Columns, Number of Frames, Frame Time and Cine Rate are
// compared with what ffprobe reads from the same clip.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::TavruneFolder;
using testing_support::ReadFileBytes;
using testing_support::RunShell;

namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// "key=value" lines as ffprobe's default writer and the probe below print them.
std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

double Rate(const std::string& fraction) {
  const auto slash = fraction.find('/');
  if (slash == std::string::npos) return std::stod(fraction);
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

std::map<std::string, std::string> ProbeClip(const std::filesystem::path& clip) {
  auto probed = RunShell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                         "stream=width,height,nb_read_frames,avg_frame_rate -of default=nw=1 " + Quoted(clip));
  EXPECT_EQ(probed.exitStatus, 0) << probed.output;
  return KeyValues(probed.output);
}

std::map<std::string, std::string> ReadVideoAttributes(const std::filesystem::path& file) {
  auto read = RunShell("/usr/bin/python3 -c \"import pydicom; d = pydicom.dcmread('" + file.string() +
                       "'); [print(k + '=' + str(d.get(k))) for k in ('Rows', 'Columns', 'NumberOfFrames', "
                       "'FrameTime', 'CineRate', 'ImageType', 'StudyID', 'SeriesNumber')]\"");
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  return KeyValues(read.output);
}

// Every error dciodvfy reports, one per line.
std::vector<std::string> VerifierErrors(const std::filesystem::path& file) {
  auto verified = RunShell("dciodvfy " + Quoted(file) + " 2>&1");
  std::vector<std::string> errors;
  std::istringstream lines(verified.output);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("Error", 0) == 0) errors.push_back(line);
  return errors;
}

struct TClipCase {
  const char* name;
  const char* encoding;  // ffmpeg's options after the test source
  const char* source;    // lavfi test source with its size and rate
  const char* fileName;
  // 25 or 29.97 a second, the only rates the MPEG-2 Main Profile transfer syntax names.
  bool mainLevelRate;
};

class VideoFacts : public testing::TestWithParam<TClipCase> {};

TEST_P(VideoFacts, TheFileDeclaresWhatTheStreamHolds) {
  const TClipCase& clip = GetParam();
  TavruneFolder folder;
  folder.WriteSettings("[Tavrune]\nLogLevel=10\nVideoWidth=640\nVideoHeight=360\n");
  const std::filesystem::path source = folder / clip.fileName;
  auto made = RunShell(std::string("ffmpeg -v error -y -f lavfi -i ") + clip.source + " " + clip.encoding + " " +
                       Quoted(source) + " 2>&1");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  std::map<std::string, std::string> expected = ProbeClip(source);
  ASSERT_TRUE(expected.count("width") && expected.count("nb_read_frames")) << clip.name;

  auto run = e2e::ConvertToOutput(folder, source, "VIDEO-1");
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  EXPECT_EQ(folder.LogText().find(" | W | Video headers"), std::string::npos) << folder.LogText();

  std::map<std::string, std::string> written = ReadVideoAttributes(folder / "out.dcm");
  EXPECT_EQ(written["Columns"], expected["width"]);
  EXPECT_EQ(written["Rows"], expected["height"]);
  EXPECT_EQ(written["NumberOfFrames"], expected["nb_read_frames"]);
  const double rate = Rate(expected["avg_frame_rate"]);
  EXPECT_NEAR(std::stod(written["FrameTime"]), 1000.0 / rate, 0.001) << written["FrameTime"];
  EXPECT_EQ(written["CineRate"], std::to_string(std::lround(rate)));
  EXPECT_EQ(written["ImageType"], "['ORIGINAL', 'PRIMARY']");

  // The stream is wrapped as it came.
  e2e::ProbeDicom(folder / "out.dcm", folder / "fragment.bin");
  std::vector<std::uint8_t> fragment = ReadFileBytes(folder / "fragment.bin");
  const std::vector<std::uint8_t> stream = ReadFileBytes(source);
  ASSERT_EQ(fragment.size(), stream.size() + stream.size() % 2);
  fragment.resize(stream.size());
  EXPECT_EQ(fragment, stream);

  auto dump = RunShell("dcmdump +P 0028,0008 +P 0018,1063 +P 0018,0040 " + Quoted(folder / "out.dcm") + " 2>&1");
  EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  EXPECT_NE(dump.output.find("(0028,0008) IS [" + expected["nb_read_frames"] + "]"), std::string::npos)
      << dump.output;
  // Left: the series' empty Laterality the converter writes, the modality OP the
  // caller chose and the file keeps, and for a rate the transfer syntax does not
  // name, that contradiction, stated truthfully.
  for (const std::string& error : VerifierErrors(folder / "out.dcm")) {
    const bool expected = error.find("<Laterality>") != std::string::npos ||
                          error.find("<OP> for value 1 of attribute <Modality>") != std::string::npos ||
                          (!clip.mainLevelRate && error.find("MP@ML") != std::string::npos);
    EXPECT_TRUE(expected) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoFacts,
    testing::Values(
        TClipCase{"Mpeg2ProgramStream", "-frames:v 23 -c:v mpeg2video -f vob", "testsrc=size=160x96:rate=10",
                  "clip.mpg", false},
        TClipCase{"Mpeg1ProgramStream", "-frames:v 12 -c:v mpeg1video -f mpeg", "testsrc=size=176x120:rate=24",
                  "clip.MPG", false},
        TClipCase{"Mpeg2ElementaryStreamAtTheNtscRate", "-frames:v 17 -c:v mpeg2video -f mpeg2video",
                  "testsrc=size=352x288:rate=30000/1001", "clip.mpg", true},
        TClipCase{"AvcCroppedToAnOddSize", "-frames:v 31 -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
                  "testsrc=size=150x90:rate=15", "clip.mp4", true},
        TClipCase{"AvcAtTheNtscRate", "-frames:v 19 -c:v libx264 -preset ultrafast -pix_fmt yuv420p",
                  "testsrc=size=208x120:rate=30000/1001", "clip.MP4", true}),
    [](const testing::TestParamInfo<TClipCase>& info) { return std::string(info.param.name); });

// Headers that cannot be read keep the settings' size and the assumed length,
// with a warning; the video is still written.
TEST(VideoFactsUnreadable, SettingsAndAssumedLengthWithAWarning) {
  TavruneFolder folder;
  folder.WriteSettings("[Tavrune]\nLogLevel=10\nVideoWidth=640\nVideoHeight = 360\n");
  for (const char* name : {"noise.mpg", "noise.mp4"}) {
    std::vector<std::uint8_t> noise(4096);
    for (std::size_t index = 0; index < noise.size(); ++index) noise[index] = static_cast<std::uint8_t>(index * 31 + 7);
    testing_support::WriteFileBytes(folder / name, noise);
    auto run = e2e::ConvertToOutput(folder, folder / name, "VIDEO-2");
    ASSERT_EQ(run.exitStatus, StatusConverted) << folder.LogText();
    std::map<std::string, std::string> written = ReadVideoAttributes(folder / "out.dcm");
    EXPECT_EQ(written["Rows"], "360") << name;
    EXPECT_EQ(written["Columns"], "640") << name;
    EXPECT_EQ(written["NumberOfFrames"], "685") << name;
    EXPECT_EQ(written["FrameTime"], "40") << name;
    EXPECT_NE(folder.LogText().find(" | W | Video headers of ESFile(" + (folder / name).string() + ") cannot be read"),
              std::string::npos)
        << folder.LogText();
  }
}

}  // namespace
