// Part 10 files built element by element for the report's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Grows one byte string from front to back: the constructor writes the preamble, the mark and the
// transfer syntax, and each later call appends its element and returns the builder for chaining.
// Nothing sorts or checks, so the caller adds elements in rising tag order, pixel data last, and
// passes an explicitVr that fits the transfer syntax.
class TDicomBytes {
 public:
  explicit TDicomBytes(const std::string& transferSyntax, bool explicitVr = true) : explicitVr_(explicitVr) {
    bytes_.assign(128, 0);
    for (char character : std::string("DICM")) bytes_.push_back(std::uint8_t(character));
    // Meta elements stay in explicit VR even when the data set is implicit, hence the last
    // argument; a UID is padded with a zero byte.
    Element(0x0002, 0x0010, "UI", Padded(transferSyntax, '\0'), true);
  }
  TDicomBytes& Text(std::uint16_t group, std::uint16_t element, const char* vr, const std::string& value) {
    Element(group, element, vr, Padded(value, ' '));
    return *this;
  }
  // Little-endian, low byte first: 300 is 0x012C and is stored as 2C 01.
  TDicomBytes& Short(std::uint16_t group, std::uint16_t element, std::uint16_t value) {
    Element(group, element, "US", {std::uint8_t(value), std::uint8_t(value >> 8)});
    return *this;
  }
  // A sequence of undefined length holding one item of undefined length.
  TDicomBytes& NestedSequence(std::uint16_t group, std::uint16_t element) {
    Header(group, element, "SQ", 0xFFFFFFFF);
    Tag(0xFFFE, 0xE000), U32(0xFFFFFFFF);
    Element(0x0008, 0x0100, "SH", Padded("INNER", ' '));
    Tag(0xFFFE, 0xE00D), U32(0);
    Tag(0xFFFE, 0xE0DD), U32(0);
    return *this;
  }
  TDicomBytes& NativePixels(const std::vector<std::uint8_t>& pixels) {
    Element(0x7FE0, 0x0010, "OW", pixels);
    return *this;
  }
  TDicomBytes& Fragments(const std::vector<std::vector<std::uint8_t>>& fragments) {
    Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFF);
    // The empty first item takes the place of the offset table, so frame data starts with the
    // second item.
    Tag(0xFFFE, 0xE000), U32(0);
    for (const auto& fragment : fragments) {
      Tag(0xFFFE, 0xE000), U32(std::uint32_t(fragment.size()));
      bytes_.insert(bytes_.end(), fragment.begin(), fragment.end());
    }
    Tag(0xFFFE, 0xE0DD), U32(0);
    return *this;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  // DICOM values have an even length: INNER has 5 characters and becomes 6 bytes.
  static std::vector<std::uint8_t> Padded(const std::string& text, char pad) {
    std::vector<std::uint8_t> value(text.begin(), text.end());
    if (value.size() % 2) value.push_back(std::uint8_t(pad));
    return value;
  }
  void Tag(std::uint16_t group, std::uint16_t element) {
    for (std::uint16_t part : {group, element}) {
      bytes_.push_back(std::uint8_t(part));
      bytes_.push_back(std::uint8_t(part >> 8));
    }
  }
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(std::uint8_t(value >> shift));
  }
  // An implicit header is the tag and a 4-byte length. An explicit one puts two VR letters after
  // the tag, then a 2-byte length or, for the long forms, two zero bytes and a 4-byte length.
  void Header(std::uint16_t group, std::uint16_t element, const std::string& vr, std::uint32_t length,
              bool meta = false) {
    Tag(group, element);
    if (!explicitVr_ && !meta) {
      U32(length);
      return;
    }
    bytes_.push_back(std::uint8_t(vr[0]));
    bytes_.push_back(std::uint8_t(vr[1]));
    const bool longForm = vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
    if (longForm) {
      bytes_.push_back(0), bytes_.push_back(0);
      U32(length);
    } else {
      // The short form has room for 16 bits, so a value here must stay below 65536 bytes.
      bytes_.push_back(std::uint8_t(length));
      bytes_.push_back(std::uint8_t(length >> 8));
    }
  }
  void Element(std::uint16_t group, std::uint16_t element, const std::string& vr, const std::vector<std::uint8_t>& value,
               bool meta = false) {
    Header(group, element, vr, std::uint32_t(value.size()), meta);
    bytes_.insert(bytes_.end(), value.begin(), value.end());
  }

  bool explicitVr_;
  std::vector<std::uint8_t> bytes_;
};
