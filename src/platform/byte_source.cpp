/*
 * Gives one reading interface over a stream or bytes already in memory. Reads go through Peek,
 * which shows bytes at the position without moving it; memory is viewed directly, while a stream
 * is read through a window that Fill keeps around the position. ReadSection on memory skips Peek
 * and hands out a view. The limit set by PushLimit bounds reads and seeks, while the end bounds
 * what Fill may load.
 */
#include "platform/byte_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/checked_size.h"
#include "platform/exception.h"
#include "platform/stream.h"

namespace {

void SizeBuffer(std::vector<std::uint8_t>& buffer, std::size_t size) {
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  } catch (const std::length_error&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
}

}  // namespace

TByteSource::TByteSource(TStream& stream, std::size_t windowSize)
    : stream_(&stream), windowSize_(std::max<std::size_t>(windowSize, 1)) {
  end_ = static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Size(), 0));
  // A negative position counts as 0 and one past the end as the end, so position_ never exceeds
  // limit_ and Remaining cannot wrap.
  position_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Position(), 0)), end_);
  limit_ = end_;
  inMemory_ = stream.MemoryBytes(memory_);
}

TByteSource::TByteSource(std::span<const std::uint8_t> bytes, std::size_t windowSize)
    : memory_(bytes), inMemory_(true), windowSize_(std::max<std::size_t>(windowSize, 1)), end_(bytes.size()),
      limit_(bytes.size()) {}

void TByteSource::Seek(std::uint64_t position) {
  if (position > limit_) throw EReadError(StreamReadErrorText);
  // The window is left alone; the next Fill finds out whether the new position still lies inside
  // it.
  position_ = position;
}

void TByteSource::Skip(std::uint64_t count) {
  if (count > Remaining()) throw EReadError(StreamReadErrorText);
  position_ += count;
}

std::uint8_t TByteSource::ReadU8() {
  const std::span<const std::uint8_t> bytes = Peek(1);
  if (bytes.empty()) throw EReadError(StreamReadErrorText);
  ++position_;
  return bytes[0];
}

std::size_t TByteSource::ReadUpTo(std::span<std::uint8_t> target) {
  std::size_t done = 0;
  while (done < target.size()) {
    const std::span<const std::uint8_t> bytes = Peek(target.size() - done);
    if (bytes.empty()) break;
    // Peek may show more than was asked for, up to a window, so the copy is cut to the space left
    // in the target.
    const std::size_t take = std::min(bytes.size(), target.size() - done);
    std::memcpy(target.data() + done, bytes.data(), take);
    position_ += take;
    done += take;
  }
  return done;
}

void TByteSource::ReadUpTo(std::uint64_t count, std::vector<std::uint8_t>& buffer) {
  SizeBuffer(buffer, static_cast<std::size_t>(std::min(count, Remaining())));
  buffer.resize(ReadUpTo(std::span<std::uint8_t>(buffer)));
}

void TByteSource::ReadExactly(std::span<std::uint8_t> target) {
  if (target.size() > Remaining()) throw EReadError(StreamReadErrorText);
  // The stream can still deliver less than its size promised, which the check above cannot
  // foresee.
  if (ReadUpTo(target) != target.size()) throw EReadError(StreamReadErrorText);
}

TByteReader TByteSource::ReadSection(std::uint64_t count, std::vector<std::uint8_t>& buffer, TByteOrder order) {
  // A length the section cannot hold fails before any buffer is sized to it.
  if (count > Remaining()) throw EReadError(StreamReadErrorText);
  const std::size_t size = static_cast<std::size_t>(count);
  // Here the reader views the source's own bytes and the buffer stays untouched; otherwise it
  // views the buffer, which must then outlive it unchanged.
  if (inMemory_) {
    const std::span<const std::uint8_t> bytes = memory_.subspan(static_cast<std::size_t>(position_), size);
    position_ += count;
    return TByteReader(bytes, order);
  }
  SizeBuffer(buffer, size);
  ReadExactly(buffer);
  return TByteReader(buffer, order);
}

// Makes the wanted bytes available at the position, as far as limit and stream allow. With a
// window of 100 holding bytes 0 to 99, position 90 and 20 wanted, the 10 bytes left move to the
// front and up to 90 more are read from offset 100.
void TByteSource::Fill(std::size_t wanted) {
  const std::size_t needed = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, Remaining()));
  const std::uint64_t bufferEnd = bufferStart_ + bufferLength_;
  const bool inBuffer = position_ >= bufferStart_ && position_ < bufferEnd;
  if (inBuffer && bufferEnd - position_ >= needed) return;
  // Bytes already buffered at the position move to the front and are not read again.
  const std::size_t kept = inBuffer ? static_cast<std::size_t>(bufferEnd - position_) : 0;
  // The two ranges can overlap, which memcpy does not allow.
  if (kept != 0) std::memmove(buffer_.data(), buffer_.data() + (position_ - bufferStart_), kept);
  // Start and length are updated before the buffer grows or the stream reads, so an exception from
  // either leaves them describing just the bytes kept.
  bufferStart_ = position_;
  bufferLength_ = kept;
  const std::size_t capacity = std::max(needed, windowSize_);
  if (buffer_.size() < capacity) SizeBuffer(buffer_, capacity);
  // Reads run to the window's end (or the stream's), past a section limit: the
  // next section usually follows.
  const std::uint64_t readFrom = position_ + kept;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - kept, end_ - readFrom));
  // The position is set before each read, so it does not matter where the stream was left in
  // between.
  stream_->SetPosition(static_cast<std::int64_t>(readFrom));
  bufferLength_ += stream_->Read(buffer_.data() + kept, count);
}

std::span<const std::uint8_t> TByteSource::Peek(std::size_t wanted) {
  const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(Remaining(), std::max(wanted, windowSize_)));
  if (inMemory_) return memory_.subspan(static_cast<std::size_t>(position_), most);
  Fill(wanted);
  const std::uint64_t bufferEnd = bufferStart_ + bufferLength_;
  // Nothing arrived for this position, at the end or from a stream that fell short; callers take
  // the empty span as the end.
  if (position_ < bufferStart_ || position_ >= bufferEnd) return {};
  const std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
  // The window may hold bytes beyond the section limit, so the view is cut to what the limit
  // permits.
  return std::span<const std::uint8_t>(buffer_.data() + offset,
                                       std::min<std::size_t>(most, static_cast<std::size_t>(bufferEnd - position_)));
}

void TByteSource::Consume(std::size_t count) { Skip(count); }

// Narrows reading to the next count bytes and returns the old limit for PopLimit. A nested limit
// cannot reach past the outer one, so limits must be popped in reverse order.
std::uint64_t TByteSource::PushLimit(std::uint64_t count) {
  if (count > Remaining()) throw EReadError(StreamReadErrorText);
  const std::uint64_t previous = limit_;
  limit_ = position_ + count;
  return previous;
}

void TByteSource::PopLimit(std::uint64_t previous) {
  limit_ = std::min(previous, end_);
  position_ = std::min(position_, limit_);
}
