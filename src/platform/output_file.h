// A file written sequentially from start to end, for outputs that must replace
// whatever was at their path.
#pragma once

#include <cstddef>
#include <string>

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
  // Writes a large block in chunks straight from the caller's memory. When a
  // long block lies in a file mapping, the kernel may drop the pages already
  // written, so a mapped video does not stay resident. Raises as Write does.
  void WriteStream(const void* data, std::size_t count);
  // Closes the file; raises Exception when the system reports a late write error.
  void Close();

  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};
