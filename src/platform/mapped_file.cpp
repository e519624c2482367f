/*
 * Maps a whole file read-only for the lifetime of the object: the constructor opens it, takes its
 * size and maps it, and the destructor unmaps it. A failed open, stat or map raises Exception with
 * the system's error text.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"

namespace {

[[noreturn]] void RaiseSystemError(const std::string& what, const std::string& fileName, int error) {
  throw Exception(what + " \"" + fileName + "\". " + std::strerror(error));
}

}  // namespace

TMappedFile::TMappedFile(const std::string& fileName) {
  int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) RaiseSystemError("Cannot open file", fileName, errno);
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    close(descriptor);
    RaiseSystemError("Cannot open file", fileName, error);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
  // mmap rejects a length of zero, so an empty file keeps data_ null and the destructor skips
  // munmap.
  if (size_ > 0) {
    void* mapping = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping == MAP_FAILED) {
      int error = errno;
      close(descriptor);
      RaiseSystemError("Cannot map file", fileName, error);
    }
    // The writer reads the mapping once, front to back.
    madvise(mapping, size_, MADV_SEQUENTIAL);
    data_ = static_cast<const std::uint8_t*>(mapping);
  }
  close(descriptor);
}

TMappedFile::~TMappedFile() {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}
