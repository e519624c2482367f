/*
 * Reads a regular file at explicit offsets through one descriptor, held from constructor to
 * destructor.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/posix/open_regular.h"
#include "platform/stream.h"

TFileStream::TFileStream(const std::string& fileName) {
  std::uint64_t size = 0;
  descriptor_ = OpenRegularForReading(fileName, size);
  size_ = static_cast<std::int64_t>(size);
}

TFileStream::~TFileStream() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::int64_t TFileStream::ReadAt(void* target, std::size_t count, std::int64_t offset) {
  ssize_t got;
  do {
    // Leaves the file position alone; may return fewer bytes than asked, 0 at the end, negative on
    // error.
    got = pread(descriptor_, target, count, offset);
  } while (got < 0 && errno == EINTR);
  return got;
}
