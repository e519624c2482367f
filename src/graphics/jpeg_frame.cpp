// Reads the markers of a JPEG stream (ITU-T T.81 annex B) from SOI up to the
// first SOS; entropy-coded data is never touched.
#include "graphics/jpeg_frame.h"

#include <cstring>

#include "platform/byte_reader.h"
#include "platform/exception.h"

namespace {

constexpr std::uint8_t MarkerPrefix = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t EndOfImage = 0xD9;
constexpr std::uint8_t StartOfScan = 0xDA;
constexpr std::uint8_t DefineHierarchicalProgression = 0xDE;
constexpr std::uint8_t App0 = 0xE0;
constexpr std::uint8_t App14 = 0xEE;
constexpr std::uint8_t Temporary = 0x01;
constexpr std::uint8_t DefineHuffmanTable = 0xC4;
constexpr std::uint8_t ArithmeticConditioning = 0xCC;
constexpr std::uint8_t Reserved = 0xC8;
// "Adobe", version, two flag words and the transform byte.
constexpr std::size_t AdobeTransformOffset = 11;

bool IsSof(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != DefineHuffmanTable && marker != Reserved &&
         marker != ArithmeticConditioning;
}

// Markers that stand alone, without a length field.
bool HasNoLength(std::uint8_t marker) {
  return marker == Temporary || (marker >= 0xD0 && marker <= 0xD7) || marker == StartOfImage || marker == EndOfImage;
}

bool StartsWith(std::span<const std::uint8_t> segment, const char* text, std::size_t length) {
  return segment.size() >= length && std::memcmp(segment.data(), text, length) == 0;
}

// The next marker code; bytes that are not a marker are skipped, as decoders do.
std::uint8_t NextMarker(TByteReader& reader) {
  while (reader.ReadU8() != MarkerPrefix) {
  }
  std::uint8_t code = reader.ReadU8();
  // Any number of fill bytes may stand before a marker.
  while (code == MarkerPrefix) code = reader.ReadU8();
  return code;
}

void ReadFrameHeader(TByteReader segment, std::uint8_t marker, TJpegFrame& frame) {
  frame.marker = marker;
  frame.precision = segment.ReadU8();
  frame.height = segment.ReadU16BE();
  frame.width = segment.ReadU16BE();
  frame.components = segment.ReadU8();
  for (int index = 0; index < frame.components && index < 4; ++index) {
    frame.componentIds[index] = segment.ReadU8();
    segment.Skip(2);
  }
  frame.found = true;
}

void ReadScanHeader(TByteReader segment, TJpegFrame& frame) {
  std::uint8_t scanComponents = segment.ReadU8();
  segment.Skip(2 * std::size_t{scanComponents});
  frame.selection = segment.ReadU8();
  segment.Skip(1);
  frame.pointTransform = segment.ReadU8() & 0x0F;
  frame.scanFound = true;
}

void ReadApplicationSegment(std::span<const std::uint8_t> segment, std::uint8_t marker, TJpegFrame& frame) {
  if (marker == App0 && StartsWith(segment, "JFIF\0", 5)) frame.jfif = true;
  if (marker == App14 && StartsWith(segment, "Adobe", 5) && segment.size() > AdobeTransformOffset) {
    frame.adobe = true;
    frame.adobeTransform = segment[AdobeTransformOffset];
  }
}

void ReadMarkers(TByteReader& reader, TJpegFrame& frame) {
  if (reader.ReadU8() != MarkerPrefix || reader.ReadU8() != StartOfImage) return;
  for (;;) {
    std::uint8_t marker = NextMarker(reader);
    if (marker == EndOfImage) return;
    if (HasNoLength(marker)) continue;
    std::uint16_t length = reader.ReadU16BE();
    if (length < 2) return;
    TByteReader segment = reader.Sub(length - 2u);
    if (marker == StartOfScan) {
      if (frame.found) ReadScanHeader(segment, frame);
      return;
    }
    if (marker == DefineHierarchicalProgression) frame.hierarchical = true;
    // In a hierarchical stream only the first frame header describes the output size.
    if (IsSof(marker) && !frame.found) ReadFrameHeader(segment, marker, frame);
    if (marker >= App0 && marker <= 0xEF) ReadApplicationSegment(segment.ReadBytes(segment.Size()), marker, frame);
  }
}

}  // namespace

bool IsArithmeticSof(std::uint8_t marker) { return marker >= 0xC9 && marker <= 0xCF && marker != ArithmeticConditioning; }

bool IsDifferentialSof(std::uint8_t marker) {
  return (marker >= 0xC5 && marker <= 0xC7) || (marker >= 0xCD && marker <= 0xCF);
}

TJpegFrame InspectJpegFrame(std::span<const std::uint8_t> bytes) {
  TJpegFrame frame;
  TByteReader reader(bytes);
  try {
    ReadMarkers(reader, frame);
  } catch (const EReadError&) {
    // The stream ended inside a marker: what was read so far stands.
  }
  if (IsDifferentialSof(frame.marker)) frame.hierarchical = true;
  return frame;
}
