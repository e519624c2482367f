// A bounded reader over bytes already in memory: every read is checked against
// what is left and raises EReadError "Stream read error" instead of inventing
// zeros, and a sub-reader confines a decoder to one section of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

class TByteReader {
 public:
  TByteReader() = default;
  explicit TByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  TByteReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  // Moves to an absolute position; a position past the end raises.
  void Seek(std::size_t position);
  void Skip(std::size_t count);

  std::uint8_t ReadU8();
  std::uint16_t ReadU16LE();
  std::uint16_t ReadU16BE();
  std::uint32_t ReadU32LE();
  std::uint32_t ReadU32BE();
  std::int16_t ReadI16LE() { return static_cast<std::int16_t>(ReadU16LE()); }
  std::int32_t ReadI32LE() { return static_cast<std::int32_t>(ReadU32LE()); }
  std::int32_t ReadI32BE() { return static_cast<std::int32_t>(ReadU32BE()); }
  // A view of the next count bytes, valid as long as the underlying bytes are.
  std::span<const std::uint8_t> ReadBytes(std::size_t count);
  void ReadBytes(void* destination, std::size_t count);
  // A reader over the next count bytes; this reader moves past them.
  TByteReader Sub(std::size_t count);

 private:
  void Require(std::size_t count) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};
