#include "image/tiff_directory.h"

#include <algorithm>

#include "image/image_messages.h"
#include "platform/byte_source.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace TiffReader {

namespace {

using ImageMessages::TiffName;

constexpr std::size_t EntrySize = 12;

std::size_t ElementSize(std::uint16_t type) {
  switch (type) {
    case TypeByte: case TypeAscii: case TypeSByte: case TypeUndefined: return 1;
    case TypeShort: case TypeSShort: return 2;
    case TypeLong: case TypeSLong: return 4;
    case TypeRational: return 8;
    default: return 0;
  }
}

}  // namespace

void TTiffDirectory::Read(std::uint32_t offset) {
  source.SeekOrEnd(base + offset);
  std::vector<std::uint8_t> bytes;
  const std::uint16_t count = source.ReadSection(2, bytes, order).ReadU16();
  TByteReader reader = source.ReadSection(std::uint64_t(count) * EntrySize, bytes, order);
  entries.resize(count);
  for (TDirectoryEntry& entry : entries) {
    entry.tag = reader.ReadU16();
    entry.type = reader.ReadU16();
    entry.count = reader.ReadU32();
    reader.ReadBytes(entry.value.data(), entry.value.size());
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TDirectoryEntry& left, const TDirectoryEntry& right) { return left.tag < right.tag; });
}

const TDirectoryEntry* TTiffDirectory::Find(std::uint16_t tag) const {
  auto found = std::lower_bound(entries.begin(), entries.end(), tag,
                                [](const TDirectoryEntry& entry, std::uint16_t wanted) { return entry.tag < wanted; });
  return found != entries.end() && found->tag == tag ? &*found : nullptr;
}

std::vector<std::uint8_t> TTiffDirectory::RawBytes(const TDirectoryEntry& entry, std::uint32_t elements) const {
  const std::uint64_t whole = std::uint64_t(entry.count) * ElementSize(entry.type);
  const std::uint64_t size = std::uint64_t(std::min(entry.count, elements)) * ElementSize(entry.type);
  // Values that fit in the entry's four bytes are stored there, longer ones at its offset.
  if (whole <= entry.value.size()) return std::vector<std::uint8_t>(entry.value.begin(), entry.value.begin() + size);
  const std::uint32_t offset = TByteReader(entry.value.data(), entry.value.size(), order).ReadU32();
  source.SeekOrEnd(base + offset);
  std::vector<std::uint8_t> buffer;
  const std::span<const std::uint8_t> bytes = source.ReadSection(size, buffer).Bytes();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint32_t> TTiffDirectory::Values(std::uint16_t tag) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr) return {};
  if (entry->type == TypeAscii || entry->type == TypeUndefined || entry->type == TypeRational ||
      ElementSize(entry->type) == 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  const std::vector<std::uint8_t> bytes = RawBytes(*entry);
  TByteReader reader(bytes, order);
  std::vector<std::uint32_t> values(entry->count);
  for (std::uint32_t& value : values) {
    switch (entry->type) {
      case TypeByte: value = reader.ReadU8(); break;
      case TypeSByte: value = std::uint32_t(std::int32_t(std::int8_t(reader.ReadU8()))); break;
      case TypeShort: value = reader.ReadU16(); break;
      case TypeSShort: value = std::uint32_t(std::int32_t(std::int16_t(reader.ReadU16()))); break;
      default: value = reader.ReadU32(); break;
    }
  }
  return values;
}

std::uint32_t TTiffDirectory::Value(std::uint16_t tag, std::uint32_t absent) const {
  const TDirectoryEntry* entry = Find(tag);
  if (entry == nullptr || entry->count == 0) return absent;
  if (ElementSize(entry->type) > 4 || entry->type == TypeAscii || entry->type == TypeUndefined ||
      ElementSize(entry->type) == 0)
    throw EInvalidGraphic(ImageMessages::InvalidFormat(TiffName));
  // A single value is the first element.
  const std::vector<std::uint8_t> bytes = RawBytes(*entry, 1);
  TByteReader reader(bytes, order);
  switch (entry->type) {
    case TypeByte: case TypeSByte: return reader.ReadU8();
    case TypeShort: case TypeSShort: return reader.ReadU16();
    default: return reader.ReadU32();
  }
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
    value = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
  }
  return values;
}

}  // namespace TiffReader
