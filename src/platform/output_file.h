// A file written sequentially from start to end, for outputs that must replace
// whatever was at their path.
#pragma once

#include <cstddef>
#include <string>

struct TMappedFileRange;

class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the file or truncates an existing one; raises Exception
  // "Cannot create file \"<path>\". <system's error text>" when it cannot.
  void Create(const std::string& path);
  // Writes every byte or raises Exception with the system's error text.
  void Write(const void* data, std::size_t count);
  // Writes a large block straight from the caller's memory. A block inside a
  // TMappedFile is copied from the file inside the kernel (or, where the system
  // cannot, written with the pages behind the write dropped again), so a mapped
  // video never becomes resident. Raises as Write does.
  void WriteStream(const void* data, std::size_t count);
  // Closes the file; raises Exception when the system reports a late write error.
  void Close();

  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  // Copies count bytes of a mapped file to the output; gives how many it copied.
  std::size_t CopyFromFile(const TMappedFileRange& source, std::size_t count);

  int descriptor_ = -1;
};
