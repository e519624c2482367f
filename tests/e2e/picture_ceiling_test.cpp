// The ceiling on a picture's size: a small file that declares a huge picture is
// refused at once and cheaply, with a line naming the setting; the setting moves
// the ceiling and 0 lifts it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using e2e::StatusConverted;
using e2e::StatusFailed;
using e2e::TavruneFolder;

namespace {

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int index = 0; index < size; ++index) bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// An 8-bit run-length BMP of width x height whose data is a few runs and the end
// of the picture: a file of about a kilobyte for a picture of any size.
std::vector<std::uint8_t> RunLengthBmp(std::uint32_t width, std::uint32_t height) {
  constexpr std::size_t headerBytes = 14 + 40 + 256 * 4;
  std::vector<std::uint8_t> data;
  for (int run = 0; run < 8; ++run) data.insert(data.end(), {0xFF, static_cast<std::uint8_t>(run * 30)});
  data.insert(data.end(), {0x00, 0x01});
  std::vector<std::uint8_t> bytes(headerBytes);
  bytes[0] = 'B';
  bytes[1] = 'M';
  PutLittleEndian(bytes, 2, static_cast<std::uint32_t>(headerBytes + data.size()), 4);
  PutLittleEndian(bytes, 10, headerBytes, 4);
  PutLittleEndian(bytes, 14, 40, 4);
  PutLittleEndian(bytes, 18, width, 4);
  PutLittleEndian(bytes, 22, height, 4);
  PutLittleEndian(bytes, 26, 1, 2);
  PutLittleEndian(bytes, 28, 8, 2);
  PutLittleEndian(bytes, 30, 1, 4);  // BI_RLE8
  PutLittleEndian(bytes, 34, static_cast<std::uint32_t>(data.size()), 4);
  PutLittleEndian(bytes, 46, 256, 4);
  for (std::uint32_t entry = 0; entry < 256; ++entry)
    PutLittleEndian(bytes, 54 + entry * 4, entry * 0x010101u, 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

// Runs the converter under /usr/bin/time; gives the exit status and the peak
// resident size in kilobytes.
std::pair<int, long> ConvertMeasured(const TavruneFolder& folder, const std::string& source) {
  const std::string first = TavruneFolder::EncodeFirst({"--patient-id", "CEILING"});
  const std::string second =
      TavruneFolder::EncodeSecond({"--source", (folder / source).string(), "--output", (folder / "out.dcm").string()});
  auto run = testing_support::RunShell("cd '" + folder.path().string() + "' && /usr/bin/time -f 'peak=%M' ./Tavrune " +
                                       first + " " + second + " 2>&1; echo status=$?");
  const std::size_t peakAt = run.output.rfind("peak=");
  const std::size_t statusAt = run.output.rfind("status=");
  if (peakAt == std::string::npos || statusAt == std::string::npos) return {-1, -1};
  return {std::stoi(run.output.substr(statusAt + 7)), std::stol(run.output.substr(peakAt + 5))};
}

TEST(PictureCeiling, HugeDeclaredPictureIsRefusedAtOnceAndCheaply) {
  if (std::getenv("TAVRUNE_E2E_LAUNCHER") != nullptr) GTEST_SKIP() << "measures the Linux process";
  TavruneFolder folder;
  const auto bytes = RunLengthBmp(18000, 18000);
  ASSERT_LT(bytes.size(), 1200u);
  testing_support::WriteFileBytes(folder / "huge.bmp", bytes);
  const auto start = std::chrono::steady_clock::now();
  const auto [status, peakKilobytes] = ConvertMeasured(folder, "huge.bmp");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, StatusFailed) << folder.LogText();
  // Well under a second alone; the margin is for a sanitizer build on a busy
  // host. Decoding the picture takes several seconds even in a release build.
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_GT(peakKilobytes, 0);
  EXPECT_LT(peakKilobytes, 64 * 1024);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.dcm"));
  EXPECT_NE(folder.LogText().find(" | E | Picture(" + (folder / "huge.bmp").string() +
                                  ") of 18000 x 18000 pixels (324 megapixels) is larger than "
                                  "MaxPictureMegapixels=200 allows"),
            std::string::npos)
      << folder.LogText();
}

struct TCeilingCase {
  const char* settings;  // the Tavrune.ini body
  int status;
  const char* line;  // part of a log line expected; empty for none
};

TEST(PictureCeiling, TheSettingMovesTheCeilingAndZeroLiftsIt) {
  // 3000 x 2000 pixels: six megapixels.
  const TCeilingCase cases[] = {
      {"", StatusConverted, ""},
      {"[Tavrune]\nLogLevel=10\nMaxPictureMegapixels=5\n", StatusFailed,
       "of 3000 x 2000 pixels (6 megapixels) is larger than MaxPictureMegapixels=5 allows"},
      {"[Tavrune]\nLogLevel=10\nMaxPictureMegapixels=6\n", StatusConverted, ""},
      {"[Tavrune]\nLogLevel=10\nMaxPictureMegapixels=0\n", StatusConverted, ""},
      {"[Tavrune]\nLogLevel=10\nMaxPictureMegapixels=-3\n", StatusConverted, ""},
  };
  for (const auto& row : cases) {
    TavruneFolder folder;
    folder.WriteSettings(row.settings);
    testing_support::WriteFileBytes(folder / "wide.bmp", RunLengthBmp(3000, 2000));
    auto run = e2e::ConvertToOutput(folder, folder / "wide.bmp", "CEILING");
    EXPECT_EQ(run.exitStatus, row.status) << row.settings << folder.LogText();
    if (*row.line != '\0') {
      EXPECT_NE(folder.LogText().find(row.line), std::string::npos) << folder.LogText();
    }
  }
}

}  // namespace
