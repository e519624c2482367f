// The JPEG marker reader on hand-made marker sequences: what it finds, and that
// every cut of a stream ends cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/jpeg_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Segment(std::uint8_t marker, const Bytes& body) {
  // The stated length counts its own two bytes and the body but not the marker, so the 14-byte
  // JFIF body below gives 16, stored high byte first as 0x00 0x10.
  Bytes out{0xFF, marker, static_cast<std::uint8_t>((body.size() + 2) >> 8),
            static_cast<std::uint8_t>((body.size() + 2) & 0xFF)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes Soi{0xFF, 0xD8};
const Bytes Jfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
Bytes Adobe(std::uint8_t transform) {
  // The transform is the twelfth and last body byte, after the name, a version of 100 and two
  // 16-bit flag words.
  return Segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform});
}
Bytes Frame(std::uint8_t marker, std::uint8_t precision, std::initializer_list<std::uint8_t> ids) {
  // Height comes before width, both high byte first. Their four bytes all differ, so swapped
  // fields or swapped bytes show up: height 0x0102 is 258 and width 0x0304 is 772.
  Bytes body{precision, 0x01, 0x02, 0x03, 0x04, static_cast<std::uint8_t>(ids.size())};
  // Each component takes three bytes: its id, 1x1 sampling and quantization table 0. The stated
  // length is therefore 8 + 3n, or 17 for three components.
  for (std::uint8_t id : ids) body.insert(body.end(), {id, 0x11, 0});
  return Segment(marker, body);
}
Bytes Scan(std::uint8_t selection, std::uint8_t pointTransform) {
  // One component with id 1, whatever the frame lists. The last three bytes are the selection, an
  // end value of 0 and the point transform.
  return Segment(0xDA, {1, 1, 0, selection, 0, pointTransform});
}

TEST(JpegFrame, ReadsTheFrameHeaderAndTheFirstScan) {
  TJpegFrame frame = InspectJpegFrame(Join({Soi, Jfif, Frame(0xC3, 12, {1, 2, 3}), Scan(6, 2)}));
  ASSERT_TRUE(frame.found);
  EXPECT_EQ(frame.marker, 0xC3);
  EXPECT_EQ(frame.precision, 12);
  EXPECT_EQ(frame.height, 0x0102);
  EXPECT_EQ(frame.width, 0x0304);
  EXPECT_EQ(frame.components, 3);
  EXPECT_EQ(frame.componentIds[2], 3);
  EXPECT_TRUE(frame.jfif);
  EXPECT_FALSE(frame.adobe);
  EXPECT_TRUE(frame.scanFound);
  EXPECT_EQ(frame.selection, 6);
  EXPECT_EQ(frame.pointTransform, 2);
  EXPECT_FALSE(frame.hierarchical);
}

TEST(JpegFrame, ReadsTheAdobeTransform) {
  TJpegFrame frame = InspectJpegFrame(Join({Soi, Adobe(0), Frame(0xC0, 8, {'R', 'G', 'B'}), Scan(0, 0)}));
  EXPECT_TRUE(frame.adobe);
  EXPECT_EQ(frame.adobeTransform, 0);
  // This stream has no scan at all, so the transform and the component count must be available
  // from the headers alone.
  frame = InspectJpegFrame(Join({Soi, Adobe(2), Frame(0xC0, 8, {1, 2, 3, 4})}));
  EXPECT_EQ(frame.adobeTransform, 2);
  EXPECT_EQ(frame.components, 4);
}

TEST(JpegFrame, SkipsFillBytesAndStrayBytesBetweenMarkers) {
  // The last three bytes are fill: with the frame's own 0xFF, four of them stand before the code
  // 0xC1.
  Bytes noisy = Join({Soi, {0x00, 0x12, 0xFF, 0xFF, 0xFF}, Frame(0xC1, 8, {1})});
  TJpegFrame frame = InspectJpegFrame(noisy);
  ASSERT_TRUE(frame.found);
  EXPECT_EQ(frame.marker, 0xC1);
  EXPECT_EQ(frame.components, 1);
}

TEST(JpegFrame, MarksHierarchicalAndArithmeticFrames) {
  // The DHP segment (0xDE) makes the stream hierarchical although the frame after it is an
  // ordinary 0xC0. In the next check the differential frame code 0xC7 is enough without a DHP.
  EXPECT_TRUE(InspectJpegFrame(Join({Soi, Segment(0xDE, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}), Frame(0xC0, 8, {1})}))
                  .hierarchical);
  EXPECT_TRUE(InspectJpegFrame(Join({Soi, Frame(0xC7, 8, {1})})).hierarchical);
  EXPECT_FALSE(InspectJpegFrame(Join({Soi, Frame(0xC0, 8, {1})})).hierarchical);
  EXPECT_TRUE(IsArithmeticSof(0xC9));
  EXPECT_TRUE(IsArithmeticSof(0xCF));
  EXPECT_FALSE(IsArithmeticSof(0xCC));  // DAC, not a frame
  EXPECT_FALSE(IsArithmeticSof(0xC2));
}

TEST(JpegFrame, TablesBetweenSofMarkersAreNotFrames) {
  // DHT (C4), JPG (C8) and DAC (CC) share the SOF range.
  TJpegFrame frame = InspectJpegFrame(
      Join({Soi, Segment(0xC4, {0, 0}), Segment(0xC8, {}), Segment(0xCC, {0, 0}), Frame(0xC2, 8, {1, 2, 3})}));
  ASSERT_TRUE(frame.found);
  EXPECT_EQ(frame.marker, 0xC2);
}

TEST(JpegFrame, NoFrameWithoutStartOfImageOrBeforeEndOfImage) {
  EXPECT_FALSE(InspectJpegFrame(Frame(0xC0, 8, {1})).found);
  EXPECT_FALSE(InspectJpegFrame(Join({Soi, {0xFF, 0xD9}, Frame(0xC0, 8, {1})})).found);
  EXPECT_FALSE(InspectJpegFrame(Join({Soi, {0xFF, 0xE0, 0x00, 0x01}, Frame(0xC0, 8, {1})})).found);  // length < 2
  EXPECT_FALSE(InspectJpegFrame(Bytes{}).found);
}

TEST(JpegFrame, EveryCutEndsCleanly) {
  const Bytes whole = Join({Soi, Jfif, Adobe(1), Frame(0xC3, 16, {1, 2, 3}), Scan(1, 0)});
  // The parts take 2, 18, 16, 19 and 10 bytes, 65 in all, so the frame ends at byte 55. Cuts of 55
  // to 64 bytes must report the frame but not the scan, whose header is still incomplete.
  const std::size_t frameEnd = whole.size() - Scan(1, 0).size();
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // An exactly sized copy, so a read past the cut is seen by the sanitizer.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    TJpegFrame frame = InspectJpegFrame(cut);
    EXPECT_EQ(frame.found, size >= frameEnd) << size;
    EXPECT_FALSE(frame.scanFound) << size;
  }
  EXPECT_TRUE(InspectJpegFrame(whole).scanFound);
}

TEST(JpegFrame, FrameShorterThanItsComponentsIsNotAFrame) {
  Bytes frame = Frame(0xC0, 8, {1, 2, 3});
  frame[3] = 11;  // length without the third component
  // 13 is the two marker bytes plus the stated length of 11, which leaves room for one component
  // while the count byte still says 3. The scan follows directly, so a reader that trusted the
  // count would take its bytes for components.
  frame.resize(13);
  EXPECT_FALSE(InspectJpegFrame(Join({Soi, frame, Scan(0, 0)})).found);
}

}  // namespace
