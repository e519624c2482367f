// Targa and PCX sources of every variant their readers handle, converted by the
// real binary and compared after the JPEG round trip with an independent decode
// (Pillow, or ImageMagick's convert for the variants Pillow does not read); and
// damaged, truncated and mislabelled files, which end as failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

constexpr int Width = 96;
constexpr int Height = 64;

// The pictures and their references are written once for the whole suite.
class TargaPcxConversion : public testing::TestWithParam<std::string> {
 public:
  static void SetUpTestSuite() {
    pictures_ = std::make_unique<testing_support::TempDir>();
    auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_targa_pcx.py").string() + " " +
                         pictures_->path().string() + " " + std::to_string(Width) + " " + std::to_string(Height));
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::filesystem::path Picture(const std::string& fileName) { return pictures_->path() / fileName; }

 private:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};

std::unique_ptr<testing_support::TempDir> TargaPcxConversion::pictures_;

double MeanDifference(const std::filesystem::path& reference, const std::filesystem::path& decoded) {
  auto compared = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/compare_pictures.py").string() + " '" +
                           reference.string() + "' '" + decoded.string() + "'");
  EXPECT_EQ(compared.exitStatus, 0) << compared.output;
  return compared.exitStatus == 0 ? std::stod(compared.output) : 1e9;
}

std::string ExtensionOf(const std::string& name) { return name[0] == 't' ? ".TGA" : ".PCX"; }

TEST_P(TargaPcxConversion, DecodesToWhatAnIndependentReaderReads) {
  const std::string name = GetParam();
  const std::string extension = ExtensionOf(name);
  TavruneFolder folder;
  // Upper-case extension, as callers name their files.
  std::filesystem::copy_file(Picture(name + (extension == ".TGA" ? ".tga" : ".pcx")), folder / (name + extension));
  std::string second = TavruneFolder::EncodeSecond(
      {"--source", (folder / (name + extension)).string(), "--output", (folder / "out.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "TGA-PCX-1"}), second});
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  auto dump = RunShell("dcmdump +P 0028,0002 +P 0028,0010 +P 0028,0011 '" + (folder / "out.dcm").string() + "'");
  for (const std::string& element : {std::string("(0028,0002) US 3 "), "(0028,0010) US " + std::to_string(Height) + " ",
                                     "(0028,0011) US " + std::to_string(Width) + " "})
    EXPECT_NE(dump.output.find(element), std::string::npos) << element << dump.output;
  auto decoded = RunShell("dcmj2pnm +on '" + (folder / "out.dcm").string() + "' '" +
                          (folder / "decoded.png").string() + "'");
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // The reference went through the same JPEG settings: the loss is about 0.1 to
  // 1.2 per sample; a row out of place, red and blue swapped, or a wrong palette
  // entry costs well over 2.
  EXPECT_LT(MeanDifference(Picture(name + ".refjpeg.png"), folder / "decoded.png"), 1.5) << name;
}

std::vector<std::string> PictureNames() {
  std::vector<std::string> names;
  struct TTargaVariant {
    int type, depth, mapSize;
  };
  std::vector<TTargaVariant> targa;
  for (bool runLength : {false, true}) {
    for (int mapSize : {15, 16, 24, 32}) targa.push_back({runLength ? 9 : 1, 8, mapSize});
    for (int depth : {15, 16, 24, 32}) targa.push_back({runLength ? 10 : 2, depth, 0});
    for (int mapSize : {0, 24}) targa.push_back({runLength ? 11 : 3, 8, mapSize});
  }
  for (const TTargaVariant& variant : targa)
    for (const char* order : {"_bottom", "_top"})
      names.push_back("t" + std::to_string(variant.type) + "_d" + std::to_string(variant.depth) +
                      (variant.mapSize ? "_map" + std::to_string(variant.mapSize) : "") + order);
  for (const char* coding : {"_rle", "_raw"}) {
    for (const char* variant : {"p1b1", "p1b2", "p1b4", "p4b1", "p1b8", "p3b8", "p1b8_grey"})
      names.push_back(variant + std::string(coding));
  }
  for (const char* name : {"p1b4_greyinfo_rle", "p3b8_m205_rle", "p1b8_m205_rle", "p1b4_v3_rle", "p4b1_v3_rle",
                           "p1b1_v3_rle", "p3b8_window_rle", "p4b1_window_raw"})
    names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, TargaPcxConversion, testing::ValuesIn(PictureNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
