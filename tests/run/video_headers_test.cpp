/*
 * Feeds the video header readers hand-built byte streams and stored seed files, and compares the
 * size, frame count and rate they report with known values. ElementaryStream assembles an MPEG-2
 * stream through Append, while Seed loads files from below fuzz/corpus. Input without a needed
 * header must give an empty optional. The last test carries the facts one step further, into the
 * fields of a TDcmConvertData record.
 */
#include <gtest/gtest.h>

#include <vector>

#include "run/avc_parameter_set.h"
#include "run/mp4_video_headers.h"
#include "run/mpeg_video_headers.h"
#include "run/video_facts.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ReadFileBytes throws when it cannot open a file, so a missing seed fails the test instead of
// passing as empty bytes.
Bytes Seed(const std::string& name) {
  return testing_support::ReadFileBytes(std::filesystem::path(TAVRUNE_SOURCE_DIR) / "fuzz/corpus" / name);
}

void Append(Bytes& bytes, std::initializer_list<int> values) {
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
}

// 720 x 4096+480 (the vertical size extension), 30000/1001 a second, then the given pictures.
Bytes ElementaryStream(std::initializer_list<int> pictureStructures) {
  Bytes stream;
  // The bytes 2D 01 E0 pack two 12-bit numbers, 0x2D0 = 720 and 0x1E0 = 480; the low four bits of
  // 0x24 are rate code 4, 30000/1001.
  Append(stream, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x18});
  // Sequence extension: vertical_size_extension 1, frame rate extension 0.
  Append(stream, {0x00, 0x00, 0x01, 0xB5, 0x14, 0x8A, 0x20, 0x01, 0x00, 0x00});
  for (int structure : pictureStructures) {
    Append(stream, {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8});
    // The structure lands in the low two bits of the third byte after the start code: 1 is a top
    // field, 2 a bottom field, 3 a whole frame.
    Append(stream, {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF0 | structure, 0x80, 0x80});
    Append(stream, {0x00, 0x00, 0x01, 0x01, 0x12, 0x34});
  }
  return stream;
}

TEST(MpegVideoHeaders, SizeExtensionRateAndFieldPairs) {
  // Two frame pictures and two pairs of field pictures: four frames.
  const auto facts = ReadMpegVideoFacts(ElementaryStream({3, 1, 2, 3, 2, 1}));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->width, 720);
  EXPECT_EQ(facts->height, 4096 + 480);
  EXPECT_EQ(facts->frameCount, 4);
  EXPECT_NEAR(facts->framesPerSecond, 30000.0 / 1001.0, 1e-9);
}

TEST(MpegVideoHeaders, NoPictureOrNoSequenceIsNothingToDeclare) {
  EXPECT_FALSE(ReadMpegVideoFacts(ElementaryStream({})).has_value());
  Bytes pictureOnly;
  Append(pictureOnly, {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F});
  EXPECT_FALSE(ReadMpegVideoFacts(pictureOnly).has_value());
  EXPECT_FALSE(ReadMpegVideoFacts({}).has_value());
}

struct TSeedCase {
  const char* file;
  TVideoContainer container;
  std::int32_t width;
  std::int32_t height;
  std::int64_t frames;
  double rate;
};

class VideoSeeds : public testing::TestWithParam<TSeedCase> {};

// The seeds as ffmpeg made them, and every cut of them: a cut file gives what
// its headers still state or nothing, never more frames than the whole.
TEST_P(VideoSeeds, WholeAndEveryCut) {
  const TSeedCase& seed = GetParam();
  const Bytes whole = Seed(seed.file);
  const auto facts = ReadVideoFacts(whole, seed.container);
  ASSERT_TRUE(facts.has_value()) << seed.file;
  EXPECT_EQ(facts->width, seed.width);
  EXPECT_EQ(facts->height, seed.height);
  EXPECT_EQ(facts->frameCount, seed.frames);
  EXPECT_NEAR(facts->framesPerSecond, seed.rate, 1e-9);
  // Starts at the empty file and moves on 7 bytes at a time; a cut may give no facts, but a width
  // it does give must be the true one.
  for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    if (const auto partial = ReadVideoFacts(part, seed.container)) {
      EXPECT_EQ(partial->width, seed.width) << cut;
      EXPECT_LE(partial->frameCount, seed.frames) << cut;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, VideoSeeds,
    testing::Values(TSeedCase{"mpeg_video_headers_fuzzer/program_stream.mpg", TVideoContainer::Mpeg, 48, 32, 2, 10.0},
                    TSeedCase{"mpeg_video_headers_fuzzer/elementary.m1v", TVideoContainer::Mpeg, 48, 32, 2, 24.0},
                    TSeedCase{"mp4_video_headers_fuzzer/cropped.mp4", TVideoContainer::Mp4, 40, 24, 2, 15.0}));

TEST(AvcParameterSet, CroppingGivesTheShownSize) {
  // 40 x 24 coded as 3 x 2 macroblocks with 8 columns and 8 rows cropped.
  const auto size = ReadAvcPictureSize(Seed("mp4_video_headers_fuzzer/sequence_parameter_set.bin"));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 40);
  EXPECT_EQ(size->height, 24);
  // The low five bits of 0x68 are NAL type 8, a picture parameter set; a sequence set has type 7.
  const Bytes notASequenceSet = {0x68, 0xEE, 0x3C, 0x80};
  EXPECT_FALSE(ReadAvcPictureSize(notASequenceSet).has_value());
  // A scaling list delta far outside -128..127 once overflowed the running scale.
  EXPECT_FALSE(ReadAvcPictureSize(Seed("mp4_video_headers_fuzzer/scaling_delta_overflow.bin")).has_value());
}

TEST(VideoFacts, DeclaredAsTheRecordsTexts) {
  TDcmConvertData record{};
  DeclareVideoFacts(record, TVideoFacts{150, 90, 31, 30000.0 / 1001.0});
  EXPECT_EQ(record.Columns, 150);
  EXPECT_EQ(record.Rows, 90);
  EXPECT_EQ(record.NumberOfFrames.str(), "31");
  // 1000 / (30000 / 1001) = 33.3666... ms, kept to six decimals, while the rate of 29.97 becomes
  // the whole number 30.
  EXPECT_EQ(record.FrameTime.str(), "33.366667");
  EXPECT_EQ(record.CineRate.str(), "30");
  DeclareVideoFacts(record, TVideoFacts{16, 16, 1, 25.0});
  EXPECT_EQ(record.FrameTime.str(), "40");
}

}  // namespace
