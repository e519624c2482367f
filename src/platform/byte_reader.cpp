#include "platform/byte_reader.h"

#include <cstring>

#include "platform/exception.h"
#include "platform/stream.h"

void TByteReader::Require(std::size_t count) const {
  if (count > bytes_.size() - position_) throw EReadError(StreamReadErrorText);
}

void TByteReader::Seek(std::size_t position) {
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

std::span<const std::uint8_t> TByteReader::ReadBytes(std::size_t count) {
  Require(count);
  auto view = bytes_.subspan(position_, count);
  position_ += count;
  return view;
}

void TByteReader::ReadBytes(void* destination, std::size_t count) {
  auto view = ReadBytes(count);
  if (count != 0) std::memcpy(destination, view.data(), count);
}

TByteReader TByteReader::Sub(std::size_t count) { return TByteReader(ReadBytes(count)); }
