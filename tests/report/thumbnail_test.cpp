/*
 * Follows pixel data from a built DICOM file to a small JPEG and back. Each picture test writes a
 * file with TDicomBytes, reads it into facts, has MakeThumbnail reduce it, then decodes the
 * thumbnail and samples pixels well inside areas of flat colour. The last test covers input that
 * gives no picture but a reason.
 */
#include "report/thumbnail.h"

#include <gtest/gtest.h>

#include "dicom_bytes.h"
#include "graphics/jpeg_image.h"
#include "graphics/jpeg_scaled_decode.h"
#include "platform/stream.h"

#include <charls/charls.h>

namespace {

// A failed read is recorded as a test failure here, yet the test goes on with whatever facts were
// filled in.
TDicomFacts Facts(const TDicomBytes& file) {
  TDicomFacts facts;
  std::string reason;
  EXPECT_TRUE(ReadDicomFacts(file.Bytes(), facts, reason)) << reason;
  return facts;
}

TBgrPicture Decoded(const TThumbnail& thumbnail) {
  TBgrPicture picture;
  std::string reason;
  EXPECT_TRUE(DecodeJpegScaled(thumbnail.jpeg, 10000, picture, reason)) << reason;
  return picture;
}

// A 12-bit grey picture, left half dark, right half bright, 600 x 300: the
// thumbnail keeps the shape within 256 pixels and the halves' levels.
TEST(Thumbnail, NativeDeepGreyIsReducedToItsLevels) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 600; ++x) {
      const int value = x < 300 ? 256 : 3840;  // 16 and 240 in 8 bits
      // Samples are stored low byte first: 3840 is 0x0F00 and goes in as 00 0F.
      pixels.push_back(std::uint8_t(value)), pixels.push_back(std::uint8_t(value >> 8));
    }
  TDicomBytes file("1.2.840.10008.1.2.1");
  file.Short(0x0028, 0x0002, 1).Text(0x0028, 0x0004, "CS", "MONOCHROME2").Short(0x0028, 0x0010, 300)
      .Short(0x0028, 0x0011, 600).Short(0x0028, 0x0100, 16).Short(0x0028, 0x0101, 12).NativePixels(pixels);
  const TThumbnail thumbnail = MakeThumbnail(Facts(file));
  ASSERT_FALSE(thumbnail.jpeg.empty()) << thumbnail.reason;
  // The longer side becomes 256 and the other follows: 300 * 256 / 600 = 128.
  EXPECT_EQ(thumbnail.width, 256);
  EXPECT_EQ(thumbnail.height, 128);
  const TBgrPicture picture = Decoded(thumbnail);
  // An assertion, not an expectation, because the indexes below count on rows of 256 pixels.
  ASSERT_EQ(picture.width, 256);
  // Row 64 is the middle one; columns 20 and 236 lie far from the edge at 128, where scaling and
  // JPEG coding mix the halves. A pixel takes 3 bytes, blue first. The tolerance allows for lossy
  // coding.
  EXPECT_NEAR(picture.bgr[(64 * 256 + 20) * 3], 16, 4);
  EXPECT_NEAR(picture.bgr[(64 * 256 + 236) * 3 + 2], 240, 4);
}

// A JPEG of 2000 x 1000 in red is decoded scaled and comes out red, 256 wide.
TEST(Thumbnail, JpegDataIsDecodedScaledDown) {
  const int width = 2000, height = 1000;
  std::vector<std::uint8_t> row(std::size_t(width) * 3);
  for (int x = 0; x < width; ++x) row[x * 3 + 2] = 200;  // BGR
  TMemoryStream stream;
  // The callback ignores its row number and hands out the same buffer, so one row serves the whole
  // height.
  TJPEGImage().Compress(width, height, 3, [&](int) { return row.data(); }, stream);
  const std::vector<std::uint8_t> jpeg = stream.Release();
  TDicomBytes file("1.2.840.10008.1.2.4.50");
  file.Short(0x0028, 0x0010, height).Short(0x0028, 0x0011, width).Fragments({jpeg});
  const TThumbnail thumbnail = MakeThumbnail(Facts(file));
  ASSERT_FALSE(thumbnail.jpeg.empty()) << thumbnail.reason;
  EXPECT_EQ(thumbnail.width, 256);
  EXPECT_EQ(thumbnail.height, 128);
  const TBgrPicture picture = Decoded(thumbnail);
  EXPECT_NEAR(picture.bgr[(64 * 256 + 128) * 3 + 2], 200, 6);
  EXPECT_NEAR(picture.bgr[(64 * 256 + 128) * 3], 0, 6);
}

// A JPEG-LS stream of 16-bit RGB samples by pixel, 512 x 256, green on the
// left half and blue on the right: decoded and reduced like native samples.
TEST(Thumbnail, JpegLsDataIsDecodedAndReduced) {
  const int width = 512, height = 256;
  std::vector<std::uint16_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Samples go in as red, green, blue, while the decoded picture is read as blue, green, red.
      // In 8 bits 0xC000 is 192 and 0x8000 is 128, the levels expected below.
      samples.push_back(0);
      samples.push_back(x < width / 2 ? 0xC000 : 0);
      samples.push_back(x < width / 2 ? 0 : 0x8000);
    }
  charls::jpegls_encoder encoder;
  encoder.frame_info({std::uint32_t(width), std::uint32_t(height), 16, 3})
      .interleave_mode(charls::interleave_mode::sample);
  std::vector<std::uint8_t> stream(encoder.estimated_destination_size());
  encoder.destination(stream);
  // The buffer was sized by an estimate; encode returns the bytes it really wrote, and the rest is
  // cut off before the stream becomes a fragment.
  stream.resize(encoder.encode(samples));
  TDicomBytes file("1.2.840.10008.1.2.4.80");
  // The data set states just rows and columns; the 16 bits and the three components are stated in
  // the stream itself.
  file.Short(0x0028, 0x0010, height).Short(0x0028, 0x0011, width).Fragments({stream});
  const TThumbnail thumbnail = MakeThumbnail(Facts(file));
  ASSERT_FALSE(thumbnail.jpeg.empty()) << thumbnail.reason;
  EXPECT_EQ(thumbnail.width, 256);
  EXPECT_EQ(thumbnail.height, 128);
  const TBgrPicture picture = Decoded(thumbnail);
  EXPECT_NEAR(picture.bgr[(64 * 256 + 40) * 3 + 1], 192, 6);   // green, left
  EXPECT_NEAR(picture.bgr[(64 * 256 + 216) * 3], 128, 6);      // blue, right
  EXPECT_NEAR(picture.bgr[(64 * 256 + 216) * 3 + 1], 0, 6);
}

// Three ways to get no thumbnail: a transfer syntax that is not handled, a JPEG of nothing but its
// start and end markers, and 2 bytes where 8 x 8 pixels need at least 64. The broken JPEG's reason
// is left open and must just not be empty.
TEST(Thumbnail, WhatCannotBeShownSaysWhy) {
  TDicomBytes video("1.2.840.10008.1.2.4.100");
  video.Fragments({{0, 0, 1, 0xB3}});
  EXPECT_EQ(MakeThumbnail(Facts(video)).reason, "pixel data in transfer syntax 1.2.840.10008.1.2.4.100 is not shown");
  TDicomBytes broken("1.2.840.10008.1.2.4.50");
  broken.Short(0x0028, 0x0010, 8).Short(0x0028, 0x0011, 8).Fragments({{0xFF, 0xD8, 0xFF, 0xD9}});
  const TThumbnail none = MakeThumbnail(Facts(broken));
  EXPECT_TRUE(none.jpeg.empty());
  EXPECT_FALSE(none.reason.empty());
  TDicomBytes shortNative("1.2.840.10008.1.2.1");
  shortNative.Short(0x0028, 0x0010, 8).Short(0x0028, 0x0011, 8).NativePixels({1, 2});
  EXPECT_EQ(MakeThumbnail(Facts(shortNative)).reason, "the pixel data is shorter than the picture it states");
}

}  // namespace
