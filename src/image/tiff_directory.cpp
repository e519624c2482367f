/*
 * Reads a TIFF directory into entries sorted by tag and decodes field values on request. Read must
 * come first: it fills the entries and sets bigTiff, on which the later decoding depends. Each
 * value getter looks its entry up with Find, checks the type, takes the stored bytes from RawBytes
 * and decodes them in the file's byte order. Fetching values outside an entry moves the shared
 * source's position, even though the getters are const.
 */
#include "image/tiff_directory.h"

#include <algorithm>

#include "image/image_messages.h"
#include "platform/byte_source.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace TiffReader {

namespace {

using ImageMessages::TiffName;

// Tag and type take 2 bytes each, then count and value take 4 each, or 8 each in BigTIFF.
constexpr std::size_t EntrySize = 12;
constexpr std::size_t BigEntrySize = 20;

// Zero marks an unknown type, which IsInteger relies on to refuse it.
std::size_t ElementSize(std::uint16_t type) {
  switch (type) {
    case TypeByte: case TypeAscii: case TypeSByte: case TypeUndefined: return 1;
    case TypeShort: case TypeSShort: return 2;
    case TypeLong: case TypeSLong: return 4;
    case TypeRational: case TypeLong8: case TypeSLong8: case TypeIfd8: return 8;
    default: return 0;
  }
}

bool IsInteger(std::uint16_t type) {
  return type != TypeAscii && type != TypeUndefined && type != TypeRational && ElementSize(type) != 0;
}

// The reader already orders the bytes within each half; only which half is the high one is settled
// here.
std::uint64_t ReadU64(TByteReader& reader, TByteOrder order) {
  const std::uint64_t first = reader.ReadU32();
  const std::uint64_t second = reader.ReadU32();
  return order == TByteOrder::BigEndian ? first << 32 | second : second << 32 | first;
}

// One integer element of an integer field.
std::uint64_t ReadElement(TByteReader& reader, std::uint16_t type, TByteOrder order) {
  // Signed values of up to 32 bits come back as 32-bit two's complement, not widened to 64: an
  // SBYTE of -1 gives 4294967295, which Values passes on unchanged.
  switch (type) {
    case TypeByte: return reader.ReadU8();
    case TypeSByte: return std::uint32_t(std::int32_t(std::int8_t(reader.ReadU8())));
    case TypeShort: return reader.ReadU16();
    case TypeSShort: return std::uint32_t(std::int32_t(std::int16_t(reader.ReadU16())));
    case TypeLong: case TypeSLong: return reader.ReadU32();
    default: return ReadU64(reader, order);
  }
}

}  // namespace

void TTiffDirectory::Read(std::uint64_t offset, bool big) {
  bigTiff = big;
  // Compared with the room left after base instead of added first, so a huge 64-bit offset cannot
  // wrap round to a valid position. An offset past the end goes to the end, where the next read
  // fails.
  source.SeekOrEnd(offset > source.End() - base ? source.End() : base + offset);
  std::vector<std::uint8_t> bytes;
  std::uint64_t count = 0;
  if (bigTiff) {
    TByteReader countReader = source.ReadSection(8, bytes, order);
    count = ReadU64(countReader, order);
  } else {
    count = source.ReadSection(2, bytes, order).ReadU16();
  }
  const std::size_t entrySize = bigTiff ? BigEntrySize : EntrySize;
  // More entries than the file could hold end it early.
  if (count > source.End() / entrySize) throw EReadError(StreamReadErrorText);
  TByteReader reader = source.ReadSection(count * entrySize, bytes, order);
  entries.resize(count);
  for (TDirectoryEntry& entry : entries) {
    entry.tag = reader.ReadU16();
    entry.type = reader.ReadU16();
    entry.count = bigTiff ? ReadU64(reader, order) : reader.ReadU32();
    // Left undecoded, since whether these bytes are values or an offset depends on type and count.
    reader.ReadBytes(entry.value.data(), bigTiff ? 8 : 4);
  }
  // Find's binary search needs this order. Being stable, the sort keeps repeated tags in file
  // order, so Find returns the first of them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TDirectoryEntry& left, const TDirectoryEntry& right) { return left.tag < right.tag; });
}

// The pointer leads into entries, so another Read invalidates it.
const TDirectoryEntry* TTiffDirectory::Find(std::uint16_t tag) const {
  auto found = std::lower_bound(entries.begin(), entries.end(), tag,
                                [](const TDirectoryEntry& entry, std::uint16_t wanted) { return entry.tag < wanted; });
  return found != entries.end() && found->tag == tag ? &*found : nullptr;
}

std::vector<std::uint8_t> TTiffDirectory::RawBytes(const TDirectoryEntry& entry, std::uint64_t elements) const {
  // A count no file could hold ends it early.
  const std::size_t elementSize = ElementSize(entry.type);
  // The slack of 8 means a count of up to 8 is not refused here, however small the file. The limit
  // also keeps the multiplications below from overflowing.
  if (elementSize != 0 && entry.count > source.End() / elementSize + 8) throw EReadError(StreamReadErrorText);
  // The full size, not the requested part, decides where the values lie: three SHORTs take 6 bytes
  // and so sit at an offset in a classic file, even when one element is asked for.
  const std::uint64_t whole = entry.count * elementSize;
  const std::uint64_t size = std::min(entry.count, elements) * elementSize;
  // Values that fit in the entry's four (BigTIFF: eight) bytes are stored there,
  // longer ones at its offset.
  const std::size_t inlineBytes = bigTiff ? 8 : 4;
  if (whole <= inlineBytes) return std::vector<std::uint8_t>(entry.value.begin(), entry.value.begin() + size);
  TByteReader offsetReader(entry.value.data(), inlineBytes, order);
  const std::uint64_t offset = bigTiff ? ReadU64(offsetReader, order) : offsetReader.ReadU32();
  source.SeekOrEnd(offset > source.End() - base ? source.End() : base + offset);
  std::vector<std::uint8_t> buffer;
  const std::span<const std::uint8_t> bytes = source.ReadSection(size, buffer).Bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint64_t> TTiffDirectory::Values64(std::uint16_t tag) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr) return {};
  if (!IsInteger(entry->type)) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  const std::vector<std::uint8_t> bytes = RawBytes(*entry);
  TByteReader reader(bytes, order);
  // Allocated after RawBytes, which has by then refused a count the file could not hold.
  std::vector<std::uint64_t> values(entry->count);
  for (std::uint64_t& value : values) value = ReadElement(reader, entry->type, order);
  return values;
}

// Clamping keeps an oversized value large: a plain cast would turn 4294967296 into 0.
std::vector<std::uint32_t> TTiffDirectory::Values(std::uint16_t tag) const {
  const std::vector<std::uint64_t> wide = Values64(tag);
  std::vector<std::uint32_t> values(wide.size());
  for (std::size_t index = 0; index < wide.size(); ++index)
    values[index] = std::uint32_t(std::min<std::uint64_t>(wide[index], std::numeric_limits<std::uint32_t>::max()));
  return values;
}

std::uint32_t TTiffDirectory::Value(std::uint16_t tag, std::uint32_t absent) const {
  const TDirectoryEntry* entry = Find(tag);
  // A field without elements has no first value to decode, so it counts as absent.
  if (entry == nullptr || entry->count == 0) return absent;
  // A LONG8 value counts only in a BigTIFF file, whose entries hold eight bytes.
  if ((ElementSize(entry->type) > 4 && !(bigTiff && entry->type != TypeRational)) || !IsInteger(entry->type))
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  // A single value is the first element.
  const std::vector<std::uint8_t> bytes = RawBytes(*entry, 1);
  TByteReader reader(bytes, order);
  return std::uint32_t(std::min<std::uint64_t>(ReadElement(reader, entry->type, order),
                                               std::numeric_limits<std::uint32_t>::max()));
}

std::vector<double> TTiffDirectory::Rationals(std::uint16_t tag) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr) return {};
  if (entry->type != TypeRational) throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  const std::vector<std::uint8_t> bytes = RawBytes(*entry);
  TByteReader reader(bytes, order);
  std::vector<double> values(entry->count);
  for (double& value : values) {
    const std::uint32_t numerator = reader.ReadU32();
    const std::uint32_t denominator = reader.ReadU32();
    // A zero denominator gives 0.0, so no infinity or NaN reaches the caller; 299 over 1000 gives
    // 0.299.
    value = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
  }
  return values;
}

}  // namespace TiffReader
