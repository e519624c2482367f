// TIFF sources as scanners, cameras and editors write them (Deflate, JPEG,
// tiles, Group 4 and two-dimensional Group 3 fax, BigTIFF, deep, signed and
// floating-point samples, alpha beside grey or a palette), written by libtiff's
// tiffcp, Pillow or a plain writer, converted by the real binary and compared
// after the JPEG round trip with libtiff's own decode or the stored values;
// variants that stay refused end 1999.
#include <gtest/gtest.h>

#include <cctype>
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

class TiffVariantConversion : public testing::TestWithParam<std::string> {
 public:
  static void SetUpTestSuite() {
    pictures_ = std::make_unique<testing_support::TempDir>();
    auto made = e2e::WritePictures("make_tiff_variants.py", pictures_->path(), Width, Height);
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};
std::unique_ptr<testing_support::TempDir> TiffVariantConversion::pictures_;

TEST_P(TiffVariantConversion, DecodesToTheIndependentReference) {
  const std::string name = GetParam();
  TavruneFolder folder;
  std::filesystem::copy_file(pictures_->path() / (name + ".tif"), folder / (name + ".TIF"));
  ASSERT_EQ(ConvertToOutput(folder, folder / (name + ".TIF"), "TIFF-VARIANT").exitStatus, StatusConverted)
      << folder.LogText();
  ExpectPixelAttributes(folder, {"(0028,0002) US 3 ", "(0028,0010) US " + std::to_string(Height) + " ",
                                 "(0028,0011) US " + std::to_string(Width) + " ", "(0028,0100) US 8 "});
  auto decoded = DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // The JPEG round trip of the reference and of ours differ by 0.1 to 1.4 per
  // sample (JPEG sources twice compressed the most); a tile or strip out of
  // place, a wrong scale or a channel swapped costs far more.
  const e2e::TPictureDifference difference =
      ComparePictures(pictures_->path() / (name + ".refjpeg.png"), folder / "decoded.png");
  EXPECT_LT(difference.mean, 1.5) << name;
  EXPECT_LT(difference.worstRow, 5.0) << name;
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, TiffVariantConversion,
    testing::Values("rgb8_zip", "rgb8_zip_predictor_mm", "grey16_zip_predictor", "palette4_zip", "rgb8_jpeg_ycbcr",
                    "rgb8_jpeg_rgb", "grey8_jpeg", "cmyk8_jpeg", "rgb8_tiles_none", "rgb8_tiles_zip_predictor",
                    "rgb8_tiles_jpeg_ycbcr", "rgb8_tiles_planar_lzw", "grey16_tiles_lzw_predictor_mm", "white1_g4",
                    "white1_g4_lsb_strips", "white1_g3_2d", "white1_g3_2d_fill", "white1_g4_tiles",
                    "rgb8_bigtiff_zip", "grey16_bigtiff_mm", "rgb8_bigtiff_tiles_jpeg", "grey12", "grey12_lzw",
                    "grey24_zip_mm", "grey32_lzw_predictor", "rgb32_zip_mm", "grey8s", "grey16s_zip_predictor_mm",
                    "grey32f_pillow", "grey32f_zip_float_predictor", "rgb32f_zip_float_predictor_mm",
                    "rgb32f_tiles", "greya8_zip", "palettea8_lzw"),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Compressions the reader does not take, and a broken Deflate stream, end 1999
// with the driver's failure line and no output file.
TEST(TiffVariantConversionFailure, RefusedAndDamagedFilesFail) {
  TavruneFolder folder;
  auto made = RunShell("cd '" + SourceFile("tests/e2e").string() + "' && /usr/bin/python3 make_tiff_variants.py '" +
                       folder.path().string() + "' 32 16 corpus");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto zip = testing_support::ReadFileBytes(folder / "rgb8_zip.tif");
  std::vector<std::string> names;
  // LZMA (34925), ZSTD (50000) and WebP (50001) in the Compression field.
  for (int compression : {34925, 50000, 50001}) {
    auto changed = zip;
    bool found = false;
    for (std::size_t at = zip[4] | zip[5] << 8; at + 12 < changed.size() && !found; at += 2) {
      // The Compression entry: tag 259, type SHORT, count 1, value 8.
      if (changed[at] == 0x03 && changed[at + 1] == 0x01 && changed[at + 2] == 3 && changed[at + 8] == 8) {
        changed[at + 8] = std::uint8_t(compression);
        changed[at + 9] = std::uint8_t(compression >> 8);
        found = true;
      }
    }
    ASSERT_TRUE(found);
    names.push_back("compression_" + std::to_string(compression) + ".tif");
    testing_support::WriteFileBytes(folder / names.back(), changed);
  }
  // The Deflate stream's bytes after its header made a block type that does not exist.
  auto broken = zip;
  for (std::size_t at = 10; at < 40; ++at) broken[at] = 0xFF;
  names.push_back("broken_deflate.tif");
  testing_support::WriteFileBytes(folder / names.back(), broken);
  for (const std::string& name : names) {
    std::string second =
        TavruneFolder::EncodeSecond({"--source", (folder / name).string(), "--output", (folder / "x.dcm").string()});
    auto run = folder.Run({TavruneFolder::EncodeFirst({}), second});
    EXPECT_EQ(run.exitStatus, StatusFailed) << name;
    EXPECT_FALSE(std::filesystem::exists(folder / "x.dcm")) << name;
    EXPECT_NE(folder.LogText().find("Load GetImageFromFile(" + (folder / name).string() + ") failed"),
              std::string::npos)
        << name << folder.LogText();
  }
}

}  // namespace
