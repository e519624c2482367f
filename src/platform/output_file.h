// A file that appears at its path only whole and on disk.
//
// Contract:
// - Create writes into a new temporary file in the folder of the final path,
//   created exclusively and never through a symbolic link; nothing at the final
//   path is touched until Commit.
// - Every write is checked, the last one included; a failure raises Exception
//   with the system's error text.
// - Commit flushes the file to the disk, then renames it over the final path (a
//   symbolic link there is replaced, never followed) and flushes the folder
//   where the folder can be opened (a write-only drop box cannot), so once it
//   returns the file is whole under its final name. It refuses a final path that
//   holds anything but a regular file or a symbolic link. Nothing after the
//   rename fails or removes the file.
// - A file that is destroyed or re-created without Commit removes its temporary
//   file: after a failure the final path is as it was and no temporary remains.
//   Only a killed process leaves its temporary file behind.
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

  // Starts a new file for path; raises Exception
  // "Cannot create file \"<path>\". <reason>" when it cannot.
  void Create(const std::string& path);
  // Writes every byte or raises Exception with the system's error text.
  void Write(const void* data, std::size_t count);
  // Writes a large block straight from the caller's memory. A block inside a
  // TMappedFile is copied from the file inside the kernel (or, where the system
  // cannot, written with the pages behind the write dropped again), so a mapped
  // video never becomes resident. Raises as Write does.
  void WriteStream(const void* data, std::size_t count);
  // Puts the complete file durably at its final path; raises Exception on any
  // failure, after which nothing of this file remains.
  void Commit();
  // Drops the unfinished file and its temporary.
  void Discard();

  bool IsOpen() const { return descriptor_ >= 0; }
  // The temporary file being written; empty when none is open.
  const std::string& TemporaryPath() const { return temporaryPath_; }

 private:
  // Copies count bytes of a mapped file to the output; gives how many it copied.
  std::size_t CopyFromFile(const TMappedFileRange& source, std::size_t count);

  int descriptor_ = -1;
  std::string finalPath_;
  std::string temporaryPath_;
};
