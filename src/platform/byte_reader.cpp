/*
 * Reads numbers and sections from memory or a stream, checking lengths before anything is taken.
 * In the reader, fixed-size reads pass through Require before the position moves, and Sub and
 * ReadUpTo build on ReadBytes. The stream functions compare the count with what remains, then size
 * a buffer and fill it.
 */
#include "platform/byte_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/stream.h"

void TByteReader::Require(std::size_t count) const {
  // Subtracting cannot wrap because the position never passes the size, whereas position plus a
  // huge count could wrap and pass.
  if (count > bytes_.size() - position_) throw EReadError(StreamReadErrorText);
}

void TByteReader::Seek(std::size_t position) {
  // A position equal to the size is allowed and leaves the reader at its end.
  if (position > bytes_.size()) throw EReadError(StreamReadErrorText);
  position_ = position;
}

void TByteReader::Skip(std::size_t count) {
  Require(count);
  position_ += count;
}

std::uint8_t TByteReader::ReadU8() {
  Require(1);
  return bytes_[position_++];
}

std::uint16_t TByteReader::ReadU16LE() {
  Require(2);
  const std::uint8_t* at = bytes_.data() + position_;
  position_ += 2;
  // Bytes 34 12 (hex) give 0x1234 here and 0x3412 in the big-endian form.
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint16_t TByteReader::ReadU16BE() {
  Require(2);
  const std::uint8_t* at = bytes_.data() + position_;
  position_ += 2;
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

std::uint32_t TByteReader::ReadU32LE() {
  Require(4);
  const std::uint8_t* at = bytes_.data() + position_;
  position_ += 4;
  // Widening to 32 bits unsigned comes before the shift; a byte of 0x80 or more shifted by 24 as a
  // plain int would reach the sign bit.
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

std::uint32_t TByteReader::ReadU32BE() {
  Require(4);
  const std::uint8_t* at = bytes_.data() + position_;
  position_ += 4;
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         std::uint32_t{at[3]};
}

std::uint16_t TByteReader::ReadU16() { return order_ == TByteOrder::BigEndian ? ReadU16BE() : ReadU16LE(); }

std::uint32_t TByteReader::ReadU32() { return order_ == TByteOrder::BigEndian ? ReadU32BE() : ReadU32LE(); }

std::span<const std::uint8_t> TByteReader::ReadBytes(std::size_t count) {
  Require(count);
  auto view = bytes_.subspan(position_, count);
  position_ += count;
  return view;
}

void TByteReader::ReadBytes(void* destination, std::size_t count) {
  auto view = ReadBytes(count);
  // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
  if (count != 0) std::memcpy(destination, view.data(), count);
}

std::span<const std::uint8_t> TByteReader::ReadUpTo(std::size_t count) {
  return ReadBytes(std::min(count, Remaining()));
}

TByteReader TByteReader::Sub(std::size_t count) { return TByteReader(ReadBytes(count), order_); }

TByteReader TByteReader::Slice(std::size_t offset, std::size_t count) const {
  // The offset is tested first so that the subtraction after it cannot wrap.
  if (offset > bytes_.size() || count > bytes_.size() - offset) throw EReadError(StreamReadErrorText);
  return TByteReader(bytes_.subspan(offset, count), order_);
}

namespace {

void SizeBuffer(std::vector<std::uint8_t>& buffer, std::uint64_t count) {
  try {
    buffer.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    // Both of the vector's failures, no memory and a size beyond its maximum, become the one error
    // callers expect.
    throw EOutOfMemory(OutOfMemoryText);
  } catch (const std::length_error&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
}

}  // namespace

void RequireInStream(const TStream& stream, std::uint64_t count) {
  if (count > stream.Remaining()) throw EReadError(StreamReadErrorText);
}

void SkipSection(TStream& stream, std::uint64_t count) {
  RequireInStream(stream, count);
  stream.Seek(static_cast<std::int64_t>(count), TSeekOrigin::soCurrent);
}

void ReadSection(TStream& stream, std::uint64_t count, std::vector<std::uint8_t>& buffer) {
  // A length the stream cannot hold fails before any buffer is sized to it.
  RequireInStream(stream, count);
  SizeBuffer(buffer, count);
  stream.ReadBuffer(buffer.data(), buffer.size());
}

std::vector<std::uint8_t> ReadSection(TStream& stream, std::uint64_t count) {
  std::vector<std::uint8_t> buffer;
  ReadSection(stream, count, buffer);
  return buffer;
}

void ReadUpTo(TStream& stream, std::uint64_t count, std::vector<std::uint8_t>& buffer) {
  SizeBuffer(buffer, std::min<std::uint64_t>(count, stream.Remaining()));
  // The second resize trims the buffer when the stream delivers less than it reported as
  // remaining.
  buffer.resize(stream.Read(buffer.data(), buffer.size()));
}
