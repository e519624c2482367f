#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"
#include "platform/stream.h"

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error) {
  throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(error));
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName) {
  // Non-blocking open, so a FIFO given as a picture cannot hang the load.
  descriptor_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor_ < 0) RaiseOpenError(fileName, errno);
  struct stat status {};
  if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
    int error = S_ISREG(status.st_mode) ? errno : EINVAL;
    close(descriptor_);
    descriptor_ = -1;
    RaiseOpenError(fileName, error);
  }
  size_ = status.st_size;
}

TFileStream::~TFileStream() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::int64_t TFileStream::ReadAt(void* target, std::size_t count, std::int64_t offset) {
  ssize_t got;
  do {
    got = pread(descriptor_, target, count, offset);
  } while (got < 0 && errno == EINTR);
  return got;
}
