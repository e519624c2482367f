#include "graphics/jpeg_mend.h"

#include <cstddef>
#include <optional>

namespace {

constexpr std::uint8_t MarkerPrefix = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t EndOfImage = 0xD9;
constexpr std::uint8_t StartOfScan = 0xDA;
constexpr std::uint8_t Comment = 0xFE;
constexpr std::size_t LargestSegment = 0xFFFF;

bool HasNoLength(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

// Codes that may follow SOI before the first scan: frames, tables, restart
// interval, application data and comments, the scan and the image's end.
bool IsHeaderMarker(std::uint8_t code) {
  return (code >= 0xC0 && code <= 0xCF) || (code >= 0xDA && code <= 0xDF) || (code >= 0xE0 && code <= 0xEF) ||
         code == Comment || code == EndOfImage;
}

// Segments whose contents no decoder needs whole: a wrong length there is
// mended by taking the bytes up to the next marker in.
bool IsOpaqueSegment(std::uint8_t code) { return (code >= 0xE0 && code <= 0xEF) || code == Comment; }

std::string SegmentName(std::uint8_t code) {
  if (code == Comment) return "COM";
  return "APP" + std::to_string(code - 0xE0);
}

// The position of the next marker from `from` on (its first fill byte), or none.
std::optional<std::size_t> NextHeaderMarker(std::span<const std::uint8_t> bytes, std::size_t from) {
  for (std::size_t at = from; at + 1 < bytes.size(); ++at) {
    if (bytes[at] != MarkerPrefix) continue;
    std::size_t code = at + 1;
    while (code < bytes.size() && bytes[code] == MarkerPrefix) ++code;
    if (code < bytes.size() && IsHeaderMarker(bytes[code])) return at;
  }
  return std::nullopt;
}

// True when the bytes after the first scan header hold an end-of-image marker;
// entropy-coded data never holds FF D9 (an FF there is followed by 00 or RSTn).
bool HasEndOfImage(std::span<const std::uint8_t> bytes, std::size_t from) {
  for (std::size_t at = from; at + 1 < bytes.size(); ++at)
    if (bytes[at] == MarkerPrefix && bytes[at + 1] == EndOfImage) return true;
  return false;
}

class TMender {
 public:
  explicit TMender(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
  void Run(bool closeScan);
  TJpegMend result;

 private:
  bool SkipOutsideBytes(std::size_t& at);
  void Copy(std::size_t from, std::size_t to) { out.insert(out.end(), bytes.begin() + from, bytes.begin() + to); }

  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> out;
  // The last segment copied: its code, where its length field stands in `out`
  // and its length.
  std::uint8_t lastCode = 0;
  std::size_t lastLengthAt = 0;
  std::size_t lastLength = 0;
};

// Bytes at `at` that belong to no segment: taken into the segment before them
// when that one is opaque and its length fell short, else dropped.
bool TMender::SkipOutsideBytes(std::size_t& at) {
  const std::optional<std::size_t> next = NextHeaderMarker(bytes, at);
  if (!next) return false;
  const std::size_t stray = *next - at;
  if (lastLengthAt != 0 && IsOpaqueSegment(lastCode) && lastLength + stray <= LargestSegment) {
    const std::size_t corrected = lastLength + stray;
    out[lastLengthAt] = std::uint8_t(corrected >> 8);
    out[lastLengthAt + 1] = std::uint8_t(corrected & 0xFF);
    Copy(at, *next);
    result.changes.push_back("the " + SegmentName(lastCode) + " segment's length corrected from " +
                             std::to_string(lastLength) + " to " + std::to_string(corrected) + ": the next marker stands " +
                             std::to_string(stray) + " bytes after its stated end");
    lastLength = corrected;
  } else {
    result.changes.push_back(std::to_string(stray) + " bytes outside any segment dropped at byte " +
                             std::to_string(at));
  }
  at = *next;
  return true;
}

void TMender::Run(bool closeScan) {
  if (bytes.size() < 4 || bytes[0] != MarkerPrefix || bytes[1] != StartOfImage) return;
  Copy(0, 2);
  std::size_t at = 2;
  for (;;) {
    if (at + 1 >= bytes.size()) return;  // no scan: the decoder says what is wrong
    std::size_t code = at + 1;
    while (bytes[at] == MarkerPrefix && code < bytes.size() && bytes[code] == MarkerPrefix) ++code;
    if (bytes[at] != MarkerPrefix || code >= bytes.size() || !IsHeaderMarker(bytes[code])) {
      if (bytes[at] == MarkerPrefix && code < bytes.size() && HasNoLength(bytes[code])) {
        Copy(at, code + 1);
        at = code + 1;
        // Stray bytes after a marker of its own no longer follow the segment before it.
        lastLengthAt = 0;
        continue;
      }
      if (!SkipOutsideBytes(at)) return;
      continue;
    }
    const std::uint8_t marker = bytes[code];
    if (marker == EndOfImage || code + 2 >= bytes.size()) return;
    const std::size_t length = std::size_t(bytes[code + 1]) << 8 | bytes[code + 2];
    if (length < 2 || code + 1 + length > bytes.size()) return;  // a header cut short: nothing to mend with
    lastCode = marker;
    lastLengthAt = out.size() + (code + 1 - at);
    lastLength = length;
    Copy(at, code + 1 + length);
    at = code + 1 + length;
    if (marker == StartOfScan) break;
  }
  const bool closes = closeScan && !HasEndOfImage(bytes, at);
  if (result.changes.empty() && !closes) return;
  Copy(at, bytes.size());
  if (closes) {
    out.push_back(MarkerPrefix);
    out.push_back(EndOfImage);
    result.changes.push_back("the stream stops inside its scan after " + std::to_string(bytes.size()) +
                             " bytes; an end-of-image marker added");
  }
  result.mended = std::move(out);
}

}  // namespace

TJpegMend MendJpegStream(std::span<const std::uint8_t> bytes, bool closeScan) {
  TMender mender(bytes);
  mender.Run(closeScan);
  if (mender.result.mended.empty()) mender.result.changes.clear();
  return std::move(mender.result);
}
