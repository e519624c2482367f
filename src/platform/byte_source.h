// A buffered, bounded source of untrusted bytes over a stream: the one road by
// which the picture readers take pixel data as well as headers. Contract:
// - The source reads the stream from the position it had when the source was
//   made, and keeps its own position: it seeks the stream before every fill, so
//   several sources (one per PSD plane) may share one stream side by side.
// - Remaining() counts the bytes left up to the current limit: the stream's end,
//   or a section end set with PushLimit (a chunk, a strip, a plane). Nothing
//   past the limit is handed out until PopLimit gives the outer limit back.
// - Exact reads (ReadU8, ReadExactly, ReadSection, Skip, PushLimit) raise
//   EReadError "Stream read error" when fewer bytes are left; a reader with its
//   own message for data that end early checks Remaining() or uses ReadUpTo,
//   which comes back short and never raises.
// - Peek(wanted) gives the contiguous bytes at the position for a decoder: at
//   least min(wanted, Remaining()) of them (fewer only when the stream itself
//   fails), at most max(wanted, the window size). Consume moves past what the
//   decoder used. A view stays valid until a later call needs bytes outside it
//   (reads of bytes the view already covers do not move the window).
// - Over a memory-backed stream (or plain memory) every view points into that
//   memory: nothing is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_reader.h"

class TStream;

class TByteSource {
 public:
  static constexpr std::size_t DefaultWindowSize = std::size_t{1} << 20;

  explicit TByteSource(TStream& stream, std::size_t windowSize = DefaultWindowSize);
  explicit TByteSource(std::span<const std::uint8_t> bytes, std::size_t windowSize = DefaultWindowSize);
  TByteSource(const TByteSource&) = delete;
  TByteSource& operator=(const TByteSource&) = delete;

  // The position in the stream (0 is the stream's first byte, not the source's).
  std::uint64_t Position() const { return position_; }
  // The end of the stream, whatever the limit.
  std::uint64_t End() const { return end_; }
  std::uint64_t Remaining() const { return limit_ - position_; }
  bool AtEnd() const { return position_ == limit_; }

  // Moves to an absolute position inside the current limit; one past it raises.
  void Seek(std::uint64_t position);
  void Skip(std::uint64_t count);

  std::uint8_t ReadU8();
  void ReadExactly(std::span<std::uint8_t> target);
  // Reads min(target.size(), Remaining()) bytes and gives that count.
  std::size_t ReadUpTo(std::span<std::uint8_t> target);
  // The next min(count, Remaining()) bytes into buffer, resized to what arrived.
  // Raises only EOutOfMemory.
  void ReadUpTo(std::uint64_t count, std::vector<std::uint8_t>& buffer);
  // Moves to an absolute position, or to the end of the current limit when the
  // position lies past it: for offsets a file states, whose data may be missing.
  void SeekOrEnd(std::uint64_t position) { position_ = position < limit_ ? position : limit_; }
  // A reader over the next count bytes, in the given byte order; the source
  // moves past them. The bytes are viewed in place when the stream is in memory
  // and copied into buffer otherwise; the count is checked before buffer grows.
  TByteReader ReadSection(std::uint64_t count, std::vector<std::uint8_t>& buffer,
                          TByteOrder order = TByteOrder::LittleEndian);

  std::span<const std::uint8_t> Peek(std::size_t wanted = 1);
  // Moves past count bytes of the last Peek.
  void Consume(std::size_t count);

  // Limits the source to its next count bytes and gives the limit it had, for
  // PopLimit; a count past the current limit raises.
  std::uint64_t PushLimit(std::uint64_t count);
  // Gives back a limit PushLimit returned; the position stays where it is.
  void PopLimit(std::uint64_t previous);

 private:
  // Makes at least min(wanted, Remaining()) bytes contiguous at the position.
  void Fill(std::size_t wanted);

  TStream* stream_ = nullptr;
  // The whole stream when it lives in memory; empty otherwise.
  std::span<const std::uint8_t> memory_;
  bool inMemory_ = false;
  std::size_t windowSize_;
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t limit_ = 0;
  // The buffered bytes of a stream not in memory: [bufferStart_, bufferStart_ + bufferLength_).
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};
