// Targa and PCX sources of every variant their readers handle, Targa files whose
// run-length packets run on from row to row among them, converted by the real
// binary and compared after the JPEG round trip with an independent decode
// (Pillow, or ImageMagick's convert for the files Pillow does not read); and
// damaged, truncated and mislabelled files, which end as the readers decide.
#include <gtest/gtest.h>

#include <sstream>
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

// Writes one picture of the generator, with its references, into a folder of
// its own; gives that folder, and the generator's line about the picture in
// madeLine when asked. Each test makes only the picture it converts.
std::filesystem::path MakePicture(const TavruneFolder& folder, const std::string& name, int width = Width,
                                  int height = Height, std::string* madeLine = nullptr) {
  const std::filesystem::path pictures = folder / "pictures";
  std::filesystem::create_directories(pictures);
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_targa_pcx.py").string() + " " +
                       pictures.string() + " " + std::to_string(width) + " " + std::to_string(height) + " " + name);
  EXPECT_EQ(made.exitStatus, 0) << made.output;
  if (madeLine != nullptr) {
    const std::size_t start = made.output.find(name + " ");
    *madeLine = start == std::string::npos ? "" : made.output.substr(start, made.output.find('\n', start) - start);
  }
  return pictures;
}

std::string ExtensionOf(const std::string& name) { return name[0] == 't' ? ".TGA" : ".PCX"; }

// Converts the picture under an upper-case extension, as callers name their
// files, and compares the output with the reference decode.
void ExpectConversionMatchesReference(const TavruneFolder& folder, const std::filesystem::path& pictures,
                                      const std::string& name, int width, int height) {
  const std::string extension = ExtensionOf(name);
  std::filesystem::copy_file(pictures / (name + (extension == ".TGA" ? ".tga" : ".pcx")), folder / (name + extension));
  auto run = ConvertToOutput(folder, folder / (name + extension), "TGA-PCX-1");
  ASSERT_EQ(run.exitStatus, StatusConverted) << run.output << folder.LogText();
  ExpectPixelAttributes(folder, {"(0028,0002) US 3 ", "(0028,0010) US " + std::to_string(height) + " ",
                                 "(0028,0011) US " + std::to_string(width) + " "});
  auto decoded = DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // The reference went through the same JPEG settings: the loss is about 0.1 to
  // 1.2 per sample; a row out of place, red and blue swapped, or a wrong palette
  // entry costs well over 2.
  EXPECT_LT(ComparePictures(pictures / (name + ".refjpeg.png"), folder / "decoded.png").mean, 1.5) << name;
}

class TargaPcxConversion : public testing::TestWithParam<std::string> {};

TEST_P(TargaPcxConversion, DecodesToWhatAnIndependentReaderReads) {
  const std::string name = GetParam();
  TavruneFolder folder;
  const std::filesystem::path pictures = MakePicture(folder, name);
  ExpectConversionMatchesReference(folder, pictures, name, Width, Height);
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
    targa.push_back({runLength ? 11 : 3, 16, 0});
  }
  for (const TTargaVariant& variant : targa)
    for (const char* order : {"_bottom", "_top"})
      names.push_back("t" + std::to_string(variant.type) + "_d" + std::to_string(variant.depth) +
                      (variant.mapSize ? "_map" + std::to_string(variant.mapSize) : "") + order);
  // Pixels stored right to left (descriptor bit 4), in either row order.
  for (const char* variant : {"t1_d8_map24", "t2_d24", "t2_d32", "t3_d8", "t9_d8_map24", "t10_d16", "t10_d24",
                              "t11_d16"})
    for (const char* order : {"_bottom_right", "_top_right"}) names.push_back(variant + std::string(order));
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

// Run-length Targa files whose packets of up to 96 pixels run on from one
// 64-pixel row into the next, as the first Targa version allowed.
constexpr int CrossingWidth = 64;
constexpr int CrossingHeight = 48;

class TargaRowCrossingConversion : public testing::TestWithParam<std::string> {};

TEST_P(TargaRowCrossingConversion, DecodesToWhatAnIndependentReaderReads) {
  const std::string name = GetParam();
  TavruneFolder folder;
  std::string madeLine;
  const std::filesystem::path pictures = MakePicture(folder, name, CrossingWidth, CrossingHeight, &madeLine);
  // The generator's line ends with the numbers of run and raw packets that cross a row end.
  std::istringstream fields(madeLine);
  std::string madeName, decoder;
  int crossingRuns = -1, crossingRaws = -1;
  fields >> madeName >> decoder >> crossingRuns >> crossingRaws;
  ASSERT_EQ(madeName, name) << madeLine;
  EXPECT_GE(crossingRuns + crossingRaws, 20) << madeLine;
  ExpectConversionMatchesReference(folder, pictures, name, CrossingWidth, CrossingHeight);
}

std::vector<std::string> RowCrossingNames() {
  std::vector<std::string> names;
  for (const char* variant : {"t9_d8_map24", "t9_d8_map16", "t10_d15", "t10_d16", "t10_d24", "t10_d32", "t11_d8",
                              "t11_d16"})
    for (const char* order : {"_bottom", "_top"}) names.push_back(variant + std::string("_cross96") + order);
  // Packets across rows whose pixels are stored right to left.
  for (const char* order : {"_bottom_right", "_top_right"}) names.push_back("t10_d24_cross96" + std::string(order));
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryDepthAndOrder, TargaRowCrossingConversion, testing::ValuesIn(RowCrossingNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

struct TDamagedCase {
  const char* name;
  const char* source;     // one of the suite's pictures
  const char* savedAs;    // the name the caller gives it
  std::size_t keepBytes;  // 0: the whole file
  std::size_t patchOffset;
  int patchValue;  // -1: no byte changed
  int expectedStatus;
};

// Truncated, damaged and mislabelled files: a cut header, colour map or stored
// row and a bad magic or type byte are refused (1999 with the driver's line);
// run-length data that ends early still converts.
class DamagedTargaPcx : public testing::TestWithParam<TDamagedCase> {};

TEST_P(DamagedTargaPcx, EndsAsTheReaderDecides) {
  const TDamagedCase& test = GetParam();
  TavruneFolder folder;
  const std::string source = test.source;
  const std::filesystem::path pictures = MakePicture(folder, source.substr(0, source.find('.')));
  auto bytes = testing_support::ReadFileBytes(pictures / source);
  if (test.keepBytes != 0) {
    ASSERT_LT(test.keepBytes, bytes.size());
    bytes.resize(test.keepBytes);
  }
  if (test.patchValue >= 0) bytes.at(test.patchOffset) = static_cast<std::uint8_t>(test.patchValue);
  testing_support::WriteFileBytes(folder / test.savedAs, bytes);
  std::string second = TavruneFolder::EncodeSecond(
      {"--source", (folder / test.savedAs).string(), "--output", (folder / "out.dcm").string()});
  auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
  ASSERT_EQ(run.exitStatus, test.expectedStatus) << run.output << folder.LogText();
  if (test.expectedStatus == StatusFailed) {
    EXPECT_FALSE(std::filesystem::exists(folder / "out.dcm"));
    EXPECT_NE(folder.LogText().find("Load GetImageFromFile(" + (folder / test.savedAs).string() + ") failed"),
              std::string::npos)
        << folder.LogText();
  } else {
    auto dump = RunShell("dcmdump '" + (folder / "out.dcm").string() + "'");
    EXPECT_EQ(dump.exitStatus, 0) << dump.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTargaPcx,
    testing::Values(
        TDamagedCase{"TargaHeaderCut", "t2_d24_bottom.tga", "cut.tga", 12, 0, -1, StatusFailed},
        TDamagedCase{"TargaColourMapCut", "t1_d8_map24_bottom.tga", "cut.tga", 300, 0, -1, StatusFailed},
        TDamagedCase{"TargaStoredRowsCut", "t2_d24_bottom.tga", "cut.tga", 9000, 0, -1, StatusFailed},
        TDamagedCase{"TargaRunLengthCut", "t10_d24_bottom.tga", "cut.TGA", 9000, 0, -1, StatusConverted},
        TDamagedCase{"TargaRowCrossingPacketsCut", "t10_d24_cross96_bottom.tga", "cut.TGA", 9000, 0, -1,
                     StatusConverted},
        TDamagedCase{"TargaImageType5", "t2_d24_bottom.tga", "bad.tga", 0, 2, 5, StatusFailed},
        TDamagedCase{"TargaDepth12", "t2_d24_bottom.tga", "bad.tga", 0, 16, 12, StatusFailed},
        TDamagedCase{"PcxBadManufacturer", "p3b8_rle.pcx", "bad.pcx", 0, 0, 0x0B, StatusFailed},
        TDamagedCase{"PcxHeaderCut", "p3b8_rle.pcx", "cut.pcx", 100, 0, -1, StatusFailed},
        TDamagedCase{"PcxRunLengthCut", "p3b8_rle.pcx", "cut.PCX", 6000, 0, -1, StatusConverted},
        TDamagedCase{"PcxStoredRowsCut", "p3b8_raw.pcx", "cut.pcx", 6000, 0, -1, StatusFailed},
        TDamagedCase{"PcxTwoPlanes", "p3b8_rle.pcx", "bad.pcx", 0, 65, 2, StatusFailed},
        TDamagedCase{"PcxNamedTga", "p3b8_rle.pcx", "picture.TGA", 0, 0, -1, StatusFailed},
        TDamagedCase{"TargaNamedPcx", "t10_d24_bottom.tga", "picture.PCX", 0, 0, -1, StatusFailed}),
    [](const testing::TestParamInfo<TDamagedCase>& info) { return std::string(info.param.name); });

}  // namespace
