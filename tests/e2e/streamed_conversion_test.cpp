// Pictures whose rows reach the JPEG compressor while the reader is still
// loading them (PNG plain and interlaced, BMP, Targa and PCX, top-down and
// bottom-up, stored and run-length) give the very JPEG bytes that the same pixels
// give from a 32-bit BMP, which is compressed only once loaded and converted. A
// PNG that fails part way through its image data ends 1999 with no output.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

using e2e::SourceFile;
using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;
using testing_support::RunShell;

namespace {

class StreamedConversion : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TavruneFolder();
    auto made = RunShell("cd '" + SourceFile("tests/e2e").string() +
                         "' && /usr/bin/python3 make_streamed_pictures.py '" + folder_->path().string() + "'");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Converts a picture of the folder; the exit status.
  static int Convert(const std::string& source, const std::string& output) {
    const std::string second = TavruneFolder::EncodeSecond(
        {"--source", (*folder_ / source).string(), "--output", (*folder_ / output).string()});
    return folder_->Run({TavruneFolder::EncodeFirst({"--patient-id", "STREAMED"}), second}).exitStatus;
  }

  // The JPEG stream held by a converted picture's DICOM file.
  static std::vector<std::uint8_t> ConvertedJpeg(const std::string& source) {
    const std::string output = source + ".dcm";
    EXPECT_EQ(Convert(source, output), StatusConverted) << folder_->LogText();
    e2e::ProbeDicom(*folder_ / output, *folder_ / (source + ".jpg"));
    return testing_support::ReadFileBytes(*folder_ / (source + ".jpg"));
  }

  static TavruneFolder* folder_;
};

TavruneFolder* StreamedConversion::folder_ = nullptr;

TEST_F(StreamedConversion, EveryLayoutGivesTheBytesOfCompressingAfterLoading) {
  const std::vector<std::uint8_t> reference = ConvertedJpeg("reference.bmp");
  ASSERT_GT(reference.size(), 10000u);
  for (const char* source : {"plain.png", "interlaced.png", "bottom_up.bmp", "top_down.bmp", "bottom_up.tga",
                             "top_down.tga", "rle_bottom_up.tga", "rle_top_down.tga", "rle.pcx"}) {
    EXPECT_TRUE(ConvertedJpeg(source) == reference) << source;
  }
}

TEST_F(StreamedConversion, APngFailingPartWayLeavesNoOutput) {
  EXPECT_EQ(Convert("bad_crc.png", "bad.dcm"), StatusFailed);
  EXPECT_FALSE(std::filesystem::exists(*folder_ / "bad.dcm"));
  EXPECT_NE(folder_->LogText().find("Load GetImageFromFile(" + (*folder_ / "bad_crc.png").string() + ") failed"),
            std::string::npos)
      << folder_->LogText();
}

}  // namespace
