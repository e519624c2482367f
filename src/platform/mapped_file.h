// A whole file mapped read-only into memory, so a large source is held once and
// its pages can be dropped again behind a sequential write.
#pragma once

#include <cstdint>
#include <string>

class TMappedFile {
 public:
  // Maps the file; raises Exception with the system's error text when it cannot.
  explicit TMappedFile(const std::string& fileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const std::uint8_t* Data() const { return data_; }
  std::uint64_t Size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
};
