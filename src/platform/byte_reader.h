// The one road for untrusted bytes of the picture readers.
//
// TByteReader is a bounded reader over bytes already in memory (a span and a
// position). Contract:
// - Every read-exactly (ReadU8, ReadU16/32 in either order, ReadBytes, Skip,
//   Sub, Seek past the end) is checked against what is left and raises EReadError
//   "Stream read error" instead of inventing zeros; a failed read leaves the
//   position unchanged.
// - ReadUpTo is the one read that may come back short: for data the format lets
//   run out (run-length rows, a last strip), it gives min(count, Remaining()).
// - ReadU16 / ReadU32 use the byte order chosen at run time with SetByteOrder
//   (little-endian by default), for formats that state their order in the file;
//   the LE / BE forms ignore it.
// - Sub(count) and Slice(offset, count) give readers confined to one section
//   (a chunk, a strip, a PSD section) that carry this reader's byte order, so a
//   decoder cannot run past its section. Sub moves past the section, Slice does
//   not move.
// - The views handed out stay valid as long as the underlying bytes do.
//
// ReadSection and ReadUpTo over a TStream bring a section of a stream into
// memory: ReadSection checks the count against what the stream still holds
// before it allocates (a larger count raises EReadError, so a forged length in a
// 100-byte file never reserves gigabytes), and memory the system cannot give
// raises EOutOfMemory "Out of memory".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TStream;

enum class TByteOrder { LittleEndian, BigEndian };

class TByteReader {
 public:
  TByteReader() = default;
  explicit TByteReader(std::span<const std::uint8_t> bytes, TByteOrder order = TByteOrder::LittleEndian)
      : bytes_(bytes), order_(order) {}
  TByteReader(const std::uint8_t* data, std::size_t size, TByteOrder order = TByteOrder::LittleEndian)
      : bytes_(data, size), order_(order) {}

  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }
  // Every byte of the reader, whatever the position.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

  TByteOrder ByteOrder() const { return order_; }
  void SetByteOrder(TByteOrder order) { order_ = order; }

  // Moves to an absolute position; a position past the end raises.
  void Seek(std::size_t position);
  void Skip(std::size_t count);

  std::uint8_t ReadU8();
  std::uint16_t ReadU16LE();
  std::uint16_t ReadU16BE();
  std::uint32_t ReadU32LE();
  std::uint32_t ReadU32BE();
  // In the reader's byte order.
  std::uint16_t ReadU16();
  std::uint32_t ReadU32();
  std::int16_t ReadI16LE() { return static_cast<std::int16_t>(ReadU16LE()); }
  std::int32_t ReadI32LE() { return static_cast<std::int32_t>(ReadU32LE()); }
  std::int32_t ReadI32BE() { return static_cast<std::int32_t>(ReadU32BE()); }
  // A view of the next count bytes, valid as long as the underlying bytes are.
  std::span<const std::uint8_t> ReadBytes(std::size_t count);
  void ReadBytes(void* destination, std::size_t count);
  // A view of the next min(count, Remaining()) bytes; never raises.
  std::span<const std::uint8_t> ReadUpTo(std::size_t count);
  // A reader over the next count bytes; this reader moves past them.
  TByteReader Sub(std::size_t count);
  // A reader over count bytes at an absolute offset; this reader does not move.
  TByteReader Slice(std::size_t offset, std::size_t count) const;

 private:
  void Require(std::size_t count) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  TByteOrder order_ = TByteOrder::LittleEndian;
};

// Raises EReadError unless the stream holds count more bytes from its position:
// for readers that stream a section straight into its destination.
void RequireInStream(const TStream& stream, std::uint64_t count);
// Moves the stream past its next count bytes, raising EReadError as
// RequireInStream does when it holds fewer.
void SkipSection(TStream& stream, std::uint64_t count);
// The next count bytes of the stream, in memory; the stream moves past them.
// Raises EReadError when the stream holds fewer (checked before allocating) and
// EOutOfMemory when the memory cannot be had. The second form reuses a buffer.
std::vector<std::uint8_t> ReadSection(TStream& stream, std::uint64_t count);
void ReadSection(TStream& stream, std::uint64_t count, std::vector<std::uint8_t>& buffer);
// The next min(count, what the stream holds) bytes into buffer, resized to what
// arrived; the stream moves past them. Raises only EOutOfMemory.
void ReadUpTo(TStream& stream, std::uint64_t count, std::vector<std::uint8_t>& buffer);
