// A TIFF file built in memory for the reader's tests: fields, strips and the
// directory, in either byte order, classic or BigTIFF.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tiff_testing {

// These numbers go into the directory as they stand, and Build derives the bytes per value from
// them. Type 7 has no name here but is also handled, at one byte per value.
enum : std::uint16_t { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, Long8 = 16 };

struct TField {
  std::uint16_t tag;
  std::uint16_t type;
  std::vector<std::uint32_t> values;  // RATIONAL: numerator, denominator pairs
  // Changes only the count in the directory entry: the payload is still built from values, so a
  // test can declare more or fewer than are stored.
  std::uint32_t declaredCount = 0;    // when not 0, the count written instead of the values'
};

// A TIFF file: header, the strips, the long field values, then the directory.
// StripOffsets and StripByteCounts are filled in from the strips unless a test
// sets them itself.
struct TTiffFile {
  bool bigEndian = false;
  bool bigTiff = false;  // version 43: 8-byte counts, offsets and values
  bool autoStrips = true;
  std::vector<TField> fields;
  std::vector<std::vector<std::uint8_t>> strips;

  // Replaces an earlier field of the same tag, together with its declaredCount, so chained calls
  // can override the defaults of Picture. The reference returned points at this object: copy it if
  // the chain began on a temporary.
  TTiffFile& Set(std::uint16_t tag, std::uint16_t type, std::vector<std::uint32_t> values) {
    std::erase_if(fields, [tag](const TField& field) { return field.tag == tag; });
    fields.push_back({tag, type, std::move(values)});
    return *this;
  }
  TTiffFile& Remove(std::uint16_t tag) {
    std::erase_if(fields, [tag](const TField& field) { return field.tag == tag; });
    return *this;
  }
  bool Has(std::uint16_t tag) const {
    return std::any_of(fields.begin(), fields.end(), [tag](const TField& field) { return field.tag == tag; });
  }

  // With value 0x0102 and 2 bytes, big-endian shifts by 8 then 0 and writes 01 02; little-endian
  // writes 02 01. The 64-bit parameter keeps shifts defined for up to 8 bytes.
  void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) const {
    for (int index = 0; index < bytes; ++index) {
      const int shift = bigEndian ? 8 * (bytes - 1 - index) : 8 * index;
      out.push_back(std::uint8_t(value >> shift));
    }
  }

  // Strips follow the header back to back without padding, from offset 8 in a classic file and 16
  // in BigTIFF. Tests that set their own tile offsets count on this.
  std::vector<std::uint8_t> Build() const {
    const int offsetBytes = bigTiff ? 8 : 4;
    std::vector<std::uint8_t> out = {std::uint8_t(bigEndian ? 'M' : 'I'), std::uint8_t(bigEndian ? 'M' : 'I')};
    Put(out, bigTiff ? 43 : 42, 2);
    if (bigTiff) Put(out, 8, 2), Put(out, 0, 2);
    const std::size_t directoryAt = out.size();
    Put(out, 0, offsetBytes);  // directory offset, set below
    std::vector<std::uint32_t> offsets, counts;
    for (const auto& strip : strips) {
      offsets.push_back(std::uint32_t(out.size()));
      counts.push_back(std::uint32_t(strip.size()));
      out.insert(out.end(), strip.begin(), strip.end());
    }
    std::vector<TField> all = fields;
    const std::uint16_t offsetType = bigTiff ? Long8 : Long;
    if (autoStrips && !Has(273)) all.push_back({273, offsetType, offsets});
    if (autoStrips && !Has(279)) all.push_back({279, offsetType, counts});
    // TIFF wants directory entries in ascending tag order. Sorting must come before the payloads
    // are made, since payloads and blobOffsets are matched to fields by index.
    std::sort(all.begin(), all.end(), [](const TField& a, const TField& b) { return a.tag < b.tag; });
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const TField& field : all) {
      std::vector<std::uint8_t> payload;
      const int size = field.type == Short ? 2 : field.type == Byte || field.type == Ascii || field.type == 7 ? 1 : field.type == Long8 ? 8 : 4;
      for (std::uint32_t value : field.values) Put(payload, value, size);
      payloads.push_back(payload);
    }
    std::vector<std::uint64_t> blobOffsets(all.size(), 0);
    for (std::size_t index = 0; index < all.size(); ++index) {
      // A payload that fits the entry's value slot is stored there later, and its blobOffsets
      // element stays unused at 0.
      if (payloads[index].size() <= std::size_t(offsetBytes)) continue;
      if (out.size() % 2) out.push_back(0);
      blobOffsets[index] = out.size();
      out.insert(out.end(), payloads[index].begin(), payloads[index].end());
    }
    if (out.size() % 2) out.push_back(0);
    const std::uint64_t directory = out.size();
    std::vector<std::uint8_t> header;
    Put(header, directory, offsetBytes);
    // Overwrites the placeholder with the same number of bytes, so offsets already recorded stay
    // valid.
    std::copy(header.begin(), header.end(), out.begin() + std::ptrdiff_t(directoryAt));
    Put(out, all.size(), bigTiff ? 8 : 2);
    for (std::size_t index = 0; index < all.size(); ++index) {
      const TField& field = all[index];
      Put(out, field.tag, 2);
      Put(out, field.type, 2);
      // A RATIONAL counts pairs: {300, 1} is one value of 8 bytes, stored apart in a classic file
      // but inline in BigTIFF.
      const std::size_t count = field.type == Rational ? field.values.size() / 2 : field.values.size();
      Put(out, field.declaredCount != 0 ? field.declaredCount : std::uint32_t(count), offsetBytes);
      if (payloads[index].size() <= std::size_t(offsetBytes)) {
        std::vector<std::uint8_t> inline_ = payloads[index];
        // Padding goes after the value in both byte orders: a big-endian SHORT 1 becomes 00 01 00
        // 00.
        inline_.resize(std::size_t(offsetBytes), 0);
        out.insert(out.end(), inline_.begin(), inline_.end());
      } else {
        Put(out, blobOffsets[index], offsetBytes);
      }
    }
    // A next-directory offset of zero ends the chain.
    Put(out, 0, offsetBytes);
    return out;
  }
};

// A picture of width x height with the given fields and one strip of raw rows.
inline TTiffFile Picture(std::uint32_t width, std::uint32_t height, std::uint32_t bits, std::uint32_t samples,
                  std::uint32_t photometric, std::vector<std::uint8_t> rows, bool bigEndian = false) {
  TTiffFile file;
  file.bigEndian = bigEndian;
  // Bits per sample is repeated for each sample: 8 bits and 3 samples give {8, 8, 8}.
  file.Set(256, Long, {width}).Set(257, Long, {height}).Set(258, Short, std::vector<std::uint32_t>(samples, bits));
  file.Set(259, Short, {1}).Set(262, Short, {photometric}).Set(277, Short, {samples}).Set(278, Long, {height});
  // Added even when rows is empty, so callers supplying their own strips clear the list first.
  file.strips.push_back(std::move(rows));
  return file;
}

}  // namespace tiff_testing
