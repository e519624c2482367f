/*
 * Explains in words why a JPEG header cannot be read, by stepping from segment to segment until
 * the first scan. Each step checks that the marker, the length field and the segment body lie
 * inside the data before moving on, so no read passes the end.
 */
#include "run/jpeg_header_problem.h"

#include <cstdio>

namespace {

std::string Hex(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(byte));
  return text;
}

std::string MarkerName(std::uint8_t marker) {
  if (marker >= 0xE0 && marker <= 0xEF) return "APP" + std::to_string(marker - 0xE0);
  if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
    return "frame header (SOF" + std::to_string(marker - 0xC0) + ")";
  switch (marker) {
    case 0xC4: return "Huffman table (DHT)";
    case 0xCC: return "arithmetic coding conditioning (DAC)";
    case 0xDA: return "scan header (SOS)";
    case 0xDB: return "quantization table (DQT)";
    case 0xDD: return "restart interval (DRI)";
    case 0xDC: return "line count (DNL)";
    case 0xDE: return "hierarchical progression (DHP)";
    case 0xFE: return "comment (COM)";
    default: return "marker " + Hex(marker);
  }
}

// These markers carry no length field. Taking the next two bytes for a length would send the walk
// to a wrong place.
bool StandsAlone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// 0xC4 and 0xCC introduce tables and 0xC8 is reserved, so they are left out of the range.
// MarkerName makes the same exceptions.
bool IsFrameHeader(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::string EndsBefore(std::size_t size, bool frameSeen) {
  return "the file ends after its " + std::to_string(size) + " bytes, before " +
         (frameSeen ? "the first scan" : "the frame header");
}

}  // namespace

std::string JpegHeaderProblem(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    if (size < 2) return "the file holds " + std::to_string(size) + " bytes, no JPEG start-of-image marker";
    return "the file starts with " + Hex(bytes[0]) + " " + Hex(bytes[1]) + ", not a JPEG start-of-image marker";
  }
  bool frameSeen = false;
  // Holds the place where the next marker's 0xFF is expected; the first is right after the two
  // start-of-image bytes.
  std::size_t at = 2;
  while (true) {
    if (at >= size) return EndsBefore(size, frameSeen);
    if (bytes[at] != 0xFF)
      return "byte " + std::to_string(at) + " (" + Hex(bytes[at]) + ") is not a marker where the next segment starts";
    // Fill bytes may come before any marker.
    while (at + 1 < size && bytes[at + 1] == 0xFF) ++at;
    if (at + 1 >= size) return EndsBefore(size, frameSeen);
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xD9) return "the end-of-image marker at byte " + std::to_string(at) + " comes before any scan";
    if (StandsAlone(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > size)
      return "the file ends inside the " + MarkerName(marker) + " marker at byte " + std::to_string(at);
    // The length is big-endian and counts its own two bytes but not the marker. Bytes 00 43 mean
    // 67, so the next marker is 69 bytes further on.
    const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2)
      return "the " + MarkerName(marker) + " segment at byte " + std::to_string(at) + " states a length of " +
             std::to_string(length);
    // With 100 bytes in all, a segment at byte 90 and a length of 20, the end would be at 112, and
    // the text says 8 of its 20 bytes are there.
    if (at + 2 + length > size)
      return "the file ends inside the " + MarkerName(marker) + " segment at byte " + std::to_string(at) + ": " +
             std::to_string(size - at - 2) + " of its " + std::to_string(length) + " bytes are there";
    if (marker == 0xDA) return frameSeen ? "" : "the scan header at byte " + std::to_string(at) + " comes before any frame header";
    frameSeen = frameSeen || IsFrameHeader(marker);
    at += 2 + length;
  }
}
