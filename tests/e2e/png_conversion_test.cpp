// PNG sources of every colour type and bit depth, plain and interlaced, converted
// by the real binary and compared after the JPEG round trip with Pillow's decode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using e2e::ComparePictures;
using e2e::ConvertToOutput;
using e2e::DecodeOutput;
using e2e::ExpectPixelAttributes;
using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

constexpr int Width = 96;
constexpr int Height = 64;

// The pictures are written once for the whole suite.
class PngConversion : public testing::TestWithParam<std::string> {
 public:
  static void SetUpTestSuite() {
    pictures_ = std::make_unique<testing_support::TempDir>();
    auto made = e2e::WritePictures("make_pngs.py", pictures_->path(), Width, Height);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::filesystem::path Picture(const std::string& fileName) { return pictures_->path() / fileName; }

 private:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};

std::unique_ptr<testing_support::TempDir> PngConversion::pictures_;

TEST_P(PngConversion, DecodesToWhatPillowReads) {
  const std::string name = GetParam();
  TavruneFolder folder;
  // Upper-case extension, as callers name their files.
  std::filesystem::copy_file(Picture(name + ".png"), folder / (name + ".PNG"));
  auto run = ConvertToOutput(folder, folder / (name + ".PNG"), "PNG-1");
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  // Every colour type, palette and grey ones too, arrives as 8-bit RGB samples.
  ExpectPixelAttributes(folder, {"(0028,0002) US 3 ", "(0028,0010) US " + std::to_string(Height) + " ",
                                 "(0028,0011) US " + std::to_string(Width) + " ", "(0028,0100) US 8 "});
  auto decoded = DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // Against Pillow's decode passed through the same JPEG settings, the loss is
  // about 0.1 to 1.1 per sample; one row or column out of place, a pass put on
  // the wrong columns or a wrong palette entry costs more than 2.
  EXPECT_LT(ComparePictures(Picture(name + ".refjpeg.png"), folder / "decoded.png").mean, 1.5) << name;
}

std::vector<std::string> PictureNames() {
  std::vector<std::string> names;
  const std::pair<int, std::vector<int>> types[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}},
                                                    {4, {8, 16}},          {6, {8, 16}}};
  for (const auto& [colourType, depths] : types)
    for (int depth : depths)
      for (const char* layout : {"plain", "interlaced"})
        names.push_back("type" + std::to_string(colourType) + "_depth" + std::to_string(depth) + "_" + layout);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryType, PngConversion, testing::ValuesIn(PictureNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(PngConversionFailure, DamagedOrMislabelledPngIsRefused) {
  TavruneFolder folder;
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_pngs.py").string() + " " +
                       folder.path().string() + " 8 6");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto bytes = testing_support::ReadFileBytes(folder / "type2_depth8_plain.png");
  bytes[8 + 8 + 3] ^= 0x01;  // the low byte of the width: IHDR's CRC no longer matches
  testing_support::WriteFileBytes(folder / "damaged.png", bytes);
  auto made2 = RunShell("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (8, 6), (1, 2, 3)).save('" +
                        (folder / "bitmap.png").string() + "', 'BMP')\"");
  ASSERT_EQ(made2.exitStatus, 0) << made2.output;
  for (const char* name : {"damaged.png", "bitmap.png"}) {
    std::string second =
        TavruneFolder::EncodeSecond({"--source", (folder / name).string(), "--output", (folder / "x.dcm").string()});
    auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
    EXPECT_EQ(run.exitStatus, StatusFailed) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.dcm")) << name;
    EXPECT_NE(folder.LogText().find("Load GetImageFromFile(" + (folder / name).string() + ") failed"),
              std::string::npos)
        << folder.LogText();
  }
}

}  // namespace
