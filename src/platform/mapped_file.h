// A whole file mapped read-only into memory, so a large source is held once and
// its pages can be dropped again behind a sequential write.
#pragma once

#include <cstdint>
#include <string>

struct TMappedFileRange;

class TMappedFile {
 public:
  // Maps the regular file; raises Exception with the system's error text when it
  // cannot or when the path names anything else.
  explicit TMappedFile(const std::string& fileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const std::uint8_t* Data() const { return data_; }
  std::uint64_t Size() const { return size_; }

 private:
  friend bool FindMappedFileRange(const void* data, std::uint64_t count, TMappedFileRange& range);

  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  int descriptor_ = -1;
};

// Where a block of memory comes from when it lies wholly inside a live
// TMappedFile: the file's descriptor and the block's offset in the file. Lets a
// writer copy the bytes inside the kernel instead of faulting the pages in.
struct TMappedFileRange {
  int descriptor = -1;
  std::uint64_t offset = 0;
};
bool FindMappedFileRange(const void* data, std::uint64_t count, TMappedFileRange& range);
