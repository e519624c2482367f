// TIFF and PSD sources of every variant their readers take, converted by the real
// binary and compared after the JPEG round trip with an independent decode
// (Pillow over libtiff, libtiff's tiff2rgba, ImageMagick, the plain colour
// formulas for CMYK, or the CIE and sRGB formulas for L*a*b*); damaged, refused
// and mislabelled files end 1999.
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

// Converts source (copied in under sourceName) to out.dcm; the exit status.
int Convert(const TavruneFolder& folder, const std::filesystem::path& source, const std::string& sourceName) {
  std::filesystem::copy_file(source, folder / sourceName);
  return ConvertToOutput(folder, folder / sourceName, "TIFF-PSD-1").exitStatus;
}

// Converts a picture and compares the decoded DICOM with the file's reference.
void ExpectConvertsToReference(const std::filesystem::path& pictures, const std::string& name,
                               const std::string& extension) {
  TavruneFolder folder;
  // Upper-case extension, as callers name their files.
  std::string upperCase = extension;
  for (char& letter : upperCase) letter = char(std::toupper(static_cast<unsigned char>(letter)));
  ASSERT_EQ(Convert(folder, pictures / (name + "." + extension), name + "." + upperCase), StatusConverted)
      << folder.LogText();
  ExpectPixelAttributes(folder, {"(0028,0002) US 3 ", "(0028,0010) US " + std::to_string(Height) + " ",
                                 "(0028,0011) US " + std::to_string(Width) + " ", "(0028,0100) US 8 "});
  auto decoded = DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // Against the reference passed through the same JPEG settings the loss is 0.1
  // to 1.1 per sample, 1.7 at most in a single row; a wrong palette entry or
  // index scaling costs more than 2 over the picture, and five rows out of place
  // (a misplaced strip) 22 and more in a row, swapped channels over 70.
  const e2e::TPictureDifference difference =
      ComparePictures(pictures / (name + ".refjpeg.png"), folder / "decoded.png");
  EXPECT_LT(difference.mean, 1.5) << name;
  EXPECT_LT(difference.worstRow, 4.0) << name;
}

// The pictures are written once per suite by the generator script.
class PictureSuite : public testing::TestWithParam<std::string> {
 protected:
  static std::unique_ptr<testing_support::TempDir> MakePictures(const std::string& script) {
    auto folder = std::make_unique<testing_support::TempDir>();
    auto made = e2e::WritePictures(script, folder->path(), Width, Height);
    EXPECT_EQ(made.exitStatus, 0) << made.output;
    return folder;
  }
};

class TiffConversion : public PictureSuite {
 public:
  static void SetUpTestSuite() { pictures_ = MakePictures("make_tiffs.py"); }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};
std::unique_ptr<testing_support::TempDir> TiffConversion::pictures_;

TEST_P(TiffConversion, DecodesToTheIndependentReference) {
  ExpectConvertsToReference(pictures_->path(), GetParam(), "tif");
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, TiffConversion,
    testing::Values("rgb8_none_ii", "rgb8_none_mm", "rgb8_lzw_mm", "rgb8_lzw_predictor_ii", "rgb8_packbits_mm",
                    "rgb8_strips_of_5", "rgb8_planar_lzw_predictor", "rgba8_lzw", "rgba8_planar_packbits_mm",
                    "rgb16_none_mm", "rgb16_lzw_predictor_ii", "rgb16_lzw_predictor_mm", "grey8_lzw_predictor",
                    "grey4_packbits", "grey2_none", "grey16_none_mm", "grey16_lzw_ii", "grey12_none_mm",
                    "grey10_lzw_ii", "rgb12_packbits", "rgba16_lzw_ii", "white8_none", "white1_none",
                    "white1_fax3_msb", "white1_fax3_lsb", "white1_mh_msb", "white1_mh_lsb", "palette2_lzw",
                    "palette4_packbits_mm", "palette8_lzw_predictor", "palette8_none_mm", "cmyk8_none",
                    "cmyk8_lzw_mm", "ycbcr8_none", "lab8_none", "lab8_packbits_mm", "lab16_lzw_predictor_mm",
                    "lab16_none_ii", "icclab8_lzw"),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Pictures whose fields change how the stored pixels are shown, each compared
// with ImageMagick's rendering of the same file: the eight orientations (5 to 8
// swap width and height), associated alpha.
class TiffShownConversion : public PictureSuite {
 public:
  static void SetUpTestSuite() { pictures_ = MakePictures("make_shown_tiffs.py"); }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};
std::unique_ptr<testing_support::TempDir> TiffShownConversion::pictures_;

// Converts NAME.tif of the suite's folder and compares it with its reference,
// whose size it must have.
void ExpectShownAsReference(const std::filesystem::path& pictures, const std::string& name, int width, int height) {
  TavruneFolder folder;
  ASSERT_EQ(Convert(folder, pictures / (name + ".tif"), name + ".TIF"), StatusConverted) << folder.LogText();
  ExpectPixelAttributes(folder, {"(0028,0010) US " + std::to_string(height) + " ",
                                 "(0028,0011) US " + std::to_string(width) + " "});
  auto decoded = DecodeOutput(folder);
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // Against the reference through the same JPEG settings the loss is about 1
  // per sample; a mirrored or turned picture differs by tens.
  const e2e::TPictureDifference difference =
      ComparePictures(pictures / (name + ".refjpeg.png"), folder / "decoded.png");
  EXPECT_LT(difference.mean, 1.5) << name;
  EXPECT_LT(difference.worstRow, 4.0) << name;
}

TEST_P(TiffShownConversion, OrientationGivesTheUprightPicture) {
  const int orientation = std::stoi(GetParam());
  const bool turned = orientation >= 5;
  ExpectShownAsReference(pictures_->path(), "oriented_" + GetParam(), turned ? Height : Width,
                         turned ? Width : Height);
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, TiffShownConversion,
                         testing::Values("1", "2", "3", "4", "5", "6", "7", "8"),
                         [](const testing::TestParamInfo<std::string>& info) { return "orientation_" + info.param; });

// Colour premultiplied by alpha (associated alpha), divided by it again: RGB
// and grey, 8 and 16 bits, contiguous and in separate planes.
class TiffAssociatedAlphaConversion : public TiffShownConversion {};

TEST_P(TiffAssociatedAlphaConversion, ColourIsDividedByAlpha) {
  ExpectShownAsReference(pictures_->path(), GetParam(), Width, Height);
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, TiffAssociatedAlphaConversion,
                         testing::Values("alpha_rgb8_lzw", "alpha_rgb8_planes_packbits_mm", "alpha_rgb16_none_mm",
                                         "alpha_rgb16_planes_ii", "alpha_grey8_lzw", "alpha_grey8_planes_none",
                                         "alpha_grey16_ii", "alpha_grey16_planes_ii"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Pictures big enough to be compressed while they load, stored sideways or
// upside down: the rows the strips give are not the upright picture's, so the
// compressed picture must be the turned one, also when turning keeps the size.
TEST_F(TiffShownConversion, BigPicturesStoredTurnedConvertUpright) {
  ExpectShownAsReference(pictures_->path(), "big_oriented_6", 900, 1200);
  ExpectShownAsReference(pictures_->path(), "big_oriented_3", 1200, 900);
}

class PsdConversion : public PictureSuite {
 public:
  static void SetUpTestSuite() { pictures_ = MakePictures("make_psds.py"); }
  static void TearDownTestSuite() { pictures_.reset(); }

 protected:
  static std::unique_ptr<testing_support::TempDir> pictures_;
};
std::unique_ptr<testing_support::TempDir> PsdConversion::pictures_;

TEST_P(PsdConversion, DecodesToTheIndependentReference) {
  ExpectConvertsToReference(pictures_->path(), GetParam(), "psd");
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, PsdConversion,
                         testing::Values("bitmap1_raw", "bitmap1_rle", "grey8_raw", "grey8_rle", "grey16_rle",
                                         "indexed8_raw", "indexed8_rle", "rgb8_raw", "rgb8_rle", "rgba8_rle",
                                         "rgb8_five_channels_raw", "rgb16_raw", "rgb16_rle", "cmyk8_raw",
                                         "cmyk8_rle", "multichannel8_rle", "multichannel8_two_channels_raw",
                                         "multichannel8_four_inks_rle", "multichannel8_five_channels_raw", "duotone8_raw", "lab8_rle", "lab16_raw",
                                         "large_document_rgb8_rle"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Files the readers must refuse end 1999 with the driver's failure line and no
// output file: cut short, wrong magic, a format under the other's extension.
TEST(TiffPsdConversionFailure, DamagedRefusedOrMislabelledFilesFail) {
  TavruneFolder folder;
  auto made = RunShell("/usr/bin/python3 " + SourceFile("tests/e2e/make_tiffs.py").string() + " " +
                       folder.path().string() + " 16 12 corpus && /usr/bin/python3 " +
                       SourceFile("tests/e2e/make_psds.py").string() + " " + folder.path().string() + " 16 12 corpus");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto tiff = testing_support::ReadFileBytes(folder / "rgb8_lzw_mm.tif");
  auto psd = testing_support::ReadFileBytes(folder / "rgb8_rle.psd");
  auto write = [&](const std::string& name, std::vector<std::uint8_t> bytes) {
    testing_support::WriteFileBytes(folder / name, bytes);
  };
  write("cut_header.tif", std::vector<std::uint8_t>(tiff.begin(), tiff.begin() + 6));
  auto badMagic = tiff;
  badMagic[3] = 43;  // 42 in big-endian order is 00 2A
  write("bad_magic.tif", badMagic);
  write("cut_rows.psd", std::vector<std::uint8_t>(psd.begin(), psd.end() - 20));
  auto badSignature = psd;
  badSignature[0] = '7';
  write("bad_signature.psd", badSignature);
  write("psd_as.tif", psd);
  write("tiff_as.psd", tiff);
  for (const char* name : {"cut_header.tif", "bad_magic.tif", "cut_rows.psd", "bad_signature.psd", "psd_as.tif",
                           "tiff_as.psd"}) {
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

// Strip data that ends early raises nothing: the picture converts, the rows the
// data does not reach black.
TEST(TiffPsdConversionFailure, TiffCutInsideItsStripsStillConverts) {
  TavruneFolder folder;
  // Pillow writes the directory before the strip of an uncompressed picture, so
  // cutting the file's end cuts only rows.
  auto made = RunShell("/usr/bin/python3 -c \"from PIL import Image; Image.new('RGB', (32, 24), (200, 100, 50)).save('" +
                       (folder / "whole.tif").string() + "')\"");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto tiff = testing_support::ReadFileBytes(folder / "whole.tif");
  ASSERT_EQ(tiff[4], 8);  // the directory right behind the header
  tiff.resize(tiff.size() - 32 * 3 * 6);
  testing_support::WriteFileBytes(folder / "short.bin", tiff);
  EXPECT_EQ(Convert(folder, folder / "short.bin", "short.tif"), StatusConverted) << folder.LogText();
}

// A big TIFF of one strip per row is compressed while its strips are still being
// expanded; the JPEG must be byte for byte the one the same pixels give from a
// 32-bit BMP, which is compressed only once loaded. A bad strip in the middle fails the
// conversion cleanly, with no output, while the compression is under way.
TEST(TiffBigConversion, CompressedWhileLoadingAsWhenLoaded) {
  TavruneFolder folder;
  auto made = RunShell("cd '" + SourceFile("tests/e2e").string() + "' && /usr/bin/python3 make_big_tiffs.py '" +
                       folder.path().string() + "'");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  auto convert = [&](const std::string& source, const std::string& output) {
    std::string second = TavruneFolder::EncodeSecond(
        {"--source", (folder / source).string(), "--output", (folder / output).string()});
    return folder.Run({TavruneFolder::EncodeFirst({"--patient-id", "BIG-TIFF"}), second}).exitStatus;
  };
  ASSERT_EQ(convert("big_rows.tif", "tif.dcm"), StatusConverted) << folder.LogText();
  ASSERT_EQ(convert("big.bmp", "bmp.dcm"), StatusConverted) << folder.LogText();
  e2e::ProbeDicom(folder / "tif.dcm", folder / "tif.jpg");
  e2e::ProbeDicom(folder / "bmp.dcm", folder / "bmp.jpg");
  const auto fromTiff = testing_support::ReadFileBytes(folder / "tif.jpg");
  EXPECT_GT(fromTiff.size(), 10000u);
  EXPECT_TRUE(fromTiff == testing_support::ReadFileBytes(folder / "bmp.jpg"));

  EXPECT_EQ(convert("big_bad_strip.tif", "bad.dcm"), StatusFailed);
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.dcm"));
  EXPECT_NE(folder.LogText().find("Load GetImageFromFile(" + (folder / "big_bad_strip.tif").string() + ") failed"),
            std::string::npos)
      << folder.LogText();
}

}  // namespace
