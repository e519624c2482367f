// Byte streams: the abstract stream the picture readers load from, a read-only
// file stream and a growable in-memory stream.
//
// Positions are signed 64-bit numbers. A position outside [0, Size()) is allowed;
// reading there gives no bytes, so a reader that seeks relative to the end of a
// short stream fails at its next read-exactly instead of at the seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform_messages.h"

using PlatformMessages::StreamReadErrorText;
using PlatformMessages::StreamWriteErrorText;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes at the position and moves past them; gives the count read.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes at the position; a stream that cannot be written raises
  // Exception "Stream write error".
  virtual std::size_t Write(const void* buffer, std::size_t count);
  virtual std::int64_t Size() const = 0;
  // True, with every byte of the stream in bytes, when the stream lives in
  // memory, so a reader can view its bytes without copying them.
  virtual bool MemoryBytes(std::span<const std::uint8_t>& bytes) const {
    (void)bytes;
    return false;
  }

  // Moves the position and gives the new one; raises EReadError when it overflows.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
  std::int64_t Position() const { return position_; }
  void SetPosition(std::int64_t position) { position_ = position; }
  // Bytes from the position to the end; 0 when the position is at or past the end.
  std::uint64_t Remaining() const;

  // Reads exactly count bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* buffer, std::size_t count);
  // Writes exactly count bytes or raises Exception "Stream write error".
  void WriteBuffer(const void* buffer, std::size_t count);

 protected:
  std::int64_t position_ = 0;
};

// A file opened for reading only; the file must exist and be a regular file.
class TFileStream : public TStream {
 public:
  // Raises Exception "Cannot open file \"<name>\". <system's reason>" when it cannot.
  explicit TFileStream(const std::string& fileName);
  ~TFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::int64_t Size() const override { return size_; }

 private:
  bool FillBuffer();
  // Reads up to count bytes at offset, whatever the stream's position; gives the
  // count read, 0 at the end, a negative number on a failure.
  std::int64_t ReadAt(void* target, std::size_t count, std::int64_t offset);

  // A file descriptor; on Windows the C runtime's descriptor over the file handle.
  int descriptor_ = -1;
  std::int64_t size_ = 0;
  // Small reads are served from one buffered window of the file.
  std::vector<std::uint8_t> buffer_;
  std::int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

// A growable byte buffer; writing past the end extends it (a gap reads as zeros).
// Every byte from the stream's position to its end; raises EOutOfMemory when
// they cannot be held and "Stream read error" when they cannot be read.
std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream);

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  bool MemoryBytes(std::span<const std::uint8_t>& bytes) const override {
    bytes = bytes_;
    return true;
  }

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint8_t* Data() { return bytes_.data(); }
  // Empties the stream and gives its memory back.
  void Clear();
  // Sets the size; new bytes are zero. The position is kept.
  void SetSize(std::int64_t size);
  // Makes room for size bytes in all without changing the contents, so a stream
  // that grows piece by piece is not copied each time it outgrows its memory.
  // A hint only: when the memory cannot be had, nothing changes.
  void Reserve(std::size_t size) noexcept;
  // Writes the bytes of source at the position and empties source; an empty
  // stream takes source's memory over instead of copying it.
  void WriteStream(TMemoryStream&& source);
  // Takes the vector over without copying it; the position goes to 0.
  void Adopt(std::vector<std::uint8_t>&& bytes);
  // Hands the bytes over without copying them and leaves the stream empty.
  std::vector<std::uint8_t> Release();
  // Replaces the contents by the rest of the stream from its position / by a whole file.
  void LoadFromStream(TStream& source);
  void LoadFromFile(const std::string& fileName);

 private:
  std::vector<std::uint8_t> bytes_;
};
