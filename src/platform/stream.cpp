/*
 * Implements positioned reading and writing over files and memory, with position_ as the state
 * that the shared helpers and both concrete streams work from. Seeking only moves that number; the
 * range is checked when bytes are transferred. File reads go through a buffered window or, when
 * large, directly to the caller, while the memory stream works on one vector that can be handed in
 * or out whole.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "platform/checked_size.h"
#include "platform/exception.h"

namespace {

constexpr std::size_t FileBufferSize = 64 * 1024;

}  // namespace

std::size_t TStream::Write(const void*, std::size_t) { throw Exception(StreamWriteErrorText); }

// Only overflow is refused, and then the position stays as it was. With 10 bytes, seeking -20 from
// the end gives -10, where Read returns 0.
std::int64_t TStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = position_; break;
    case TSeekOrigin::soEnd: base = Size(); break;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) throw EReadError(StreamReadErrorText);
  position_ = target;
  return position_;
}

std::uint64_t TStream::Remaining() const {
  std::int64_t size = Size();
  if (position_ < 0) return static_cast<std::uint64_t>(size);
  return position_ >= size ? 0 : static_cast<std::uint64_t>(size - position_);
}

// A short read raises only after Read has moved the position and perhaps filled part of the
// buffer. A zero count never reaches Read.
void TStream::ReadBuffer(void* buffer, std::size_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(StreamReadErrorText);
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw Exception(StreamWriteErrorText);
}

bool TFileStream::FillBuffer() {
  if (buffer_.empty()) buffer_.resize(FileBufferSize);
  bufferStart_ = position_;
  // Emptied before the read, so a failed one leaves no stale bytes that Read could take for a
  // valid window.
  bufferLength_ = 0;
  std::int64_t got = ReadAt(buffer_.data(), buffer_.size(), position_);
  if (got <= 0) return false;
  bufferLength_ = static_cast<std::size_t>(got);
  return true;
}

// Each pass serves what the window holds, then refills it at the new position. With a window over
// bytes 0 to 65535 of a longer file, 100 bytes from 65500 come as 36 and then 64. A failure midway
// ends the loop, and the count so far is returned.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (position_ < 0 || count == 0) return 0;
  auto* target = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count && position_ < size_) {
    bool inBuffer = position_ >= bufferStart_ && position_ < bufferStart_ + static_cast<std::int64_t>(bufferLength_);
    std::size_t wanted = count - done;
    if (!inBuffer && wanted >= FileBufferSize) {
      // Large reads (whole rows of a big picture) go straight into the caller's memory.
      std::int64_t got = ReadAt(target + done, wanted, position_);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      position_ += got;
      continue;
    }
    if (!inBuffer && !FillBuffer()) break;
    std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
    std::size_t take = std::min(wanted, bufferLength_ - offset);
    std::memcpy(target + done, buffer_.data() + offset, take);
    done += take;
    position_ += static_cast<std::int64_t>(take);
  }
  return done;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  std::int64_t size = Size();
  if (position_ < 0 || position_ >= size || count == 0) return 0;
  std::size_t take = std::min(count, static_cast<std::size_t>(size - position_));
  std::memcpy(buffer, bytes_.data() + position_, take);
  position_ += static_cast<std::int64_t>(take);
  return take;
}

// Writing inside the contents overwrites without shrinking them; writing beyond them grows the
// vector first. With 4 bytes held, 3 bytes written at position 6 make the size 9, and bytes 4 and
// 5 are zero. The buffer must not lie in this stream's own storage, which may move as it grows.
std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (position_ < 0) throw Exception(StreamWriteErrorText);
  if (count == 0) return 0;
  std::size_t end = CheckedAdd(static_cast<std::size_t>(position_), count);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  try {
    if (static_cast<std::size_t>(position_) == bytes_.size()) {
      // Appending, the usual case: the new bytes are copied once, not zeroed first.
      bytes_.insert(bytes_.end(), bytes, bytes + count);
      position_ = static_cast<std::int64_t>(end);
      return count;
    }
    if (end > bytes_.size()) bytes_.resize(end);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  } catch (const std::length_error&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
  std::memcpy(bytes_.data() + position_, bytes, count);
  position_ = static_cast<std::int64_t>(end);
  return count;
}

void TMemoryStream::Clear() {
  // Swapping with a temporary frees the memory; clearing the vector would keep its capacity.
  std::vector<std::uint8_t>().swap(bytes_);
  position_ = 0;
}

// Shrinking can leave the position past the end: reads there give nothing, and a later write fills
// the gap with zeros.
void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw Exception(StreamWriteErrorText);
  try {
    bytes_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  } catch (const std::length_error&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
}

void TMemoryStream::Reserve(std::size_t size) noexcept {
  try {
    bytes_.reserve(size);
  } catch (const std::exception&) {
    // The stream grows as it is written instead.
  }
}

void TMemoryStream::WriteStream(TMemoryStream&& source) {
  // Position 0 is required too, since an empty stream positioned further on needs its gap of
  // zeros, which only the write below makes.
  if (bytes_.empty() && position_ == 0) {
    bytes_ = source.Release();
    // Leaves the position after the new bytes, as a copying write would, so the next write
    // appends.
    position_ = Size();
    return;
  }
  WriteBuffer(source.Data(), source.bytes_.size());
  source.Clear();
}

void TMemoryStream::Adopt(std::vector<std::uint8_t>&& bytes) {
  bytes_ = std::move(bytes);
  position_ = 0;
}

std::vector<std::uint8_t> TMemoryStream::Release() {
  std::vector<std::uint8_t> bytes = std::move(bytes_);
  bytes_.clear();
  position_ = 0;
  return bytes;
}

std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream) {
  std::uint64_t count = stream.Remaining();
  // Checked before the cast below, which could cut a 64-bit count short where size_t is narrower.
  if (count > static_cast<std::uint64_t>(PTRDIFF_MAX)) throw EOutOfMemory(OutOfMemoryText);
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(OutOfMemoryText);
  }
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// The bytes are read in full before Adopt replaces anything, so a failed read leaves the old
// contents in place.
void TMemoryStream::LoadFromStream(TStream& source) { Adopt(ReadRemainingBytes(source)); }

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName);
  LoadFromStream(file);
}
