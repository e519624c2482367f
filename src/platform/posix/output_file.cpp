#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/exception.h"
#include "platform/mapped_file.h"

namespace {

constexpr std::size_t StreamChunkBytes = std::size_t{8} << 20;
constexpr std::size_t ReleaseThresholdBytes = std::size_t{64} << 20;

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

// Drops the whole pages inside [begin, end) of a read-only file mapping from the
// process and gives the address up to which pages were covered. They come back
// from the file if touched again, and stay in the page cache meanwhile.
std::uintptr_t ReleaseWholePages(std::uintptr_t begin, std::uintptr_t end) {
  static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
  std::uintptr_t last = end / pageSize * pageSize;
  if (first >= last) return begin;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return last;
}

}  // namespace

TOutputFile::~TOutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void TOutputFile::Create(const std::string& path) {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(errno));
  }
  descriptor_ = descriptor;
}

void TOutputFile::Write(const void* data, std::size_t count) {
  if (descriptor_ < 0) throw Exception(SystemErrorText(EBADF));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    ssize_t written = ::write(descriptor_, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Exception(SystemErrorText(errno));
    }
    // A regular file that accepts nothing has no room left.
    if (written == 0) throw Exception(SystemErrorText(ENOSPC));
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void TOutputFile::WriteStream(const void* data, std::size_t count) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  TMappedFileRange source;
  const bool mapped = FindMappedFileRange(data, count, source);
  // A mapped file is copied inside the kernel, without faulting its pages in.
  std::size_t done = mapped ? CopyFromFile(source, count) : 0;
  std::uintptr_t releasedUpTo = reinterpret_cast<std::uintptr_t>(begin + done);
  while (done < count) {
    std::size_t chunk = count - done < StreamChunkBytes ? count - done : StreamChunkBytes;
    Write(begin + done, chunk);
    done += chunk;
    // Pages that straddle a chunk boundary are covered once the next chunk is written.
    if (mapped && count > ReleaseThresholdBytes)
      releasedUpTo = ReleaseWholePages(releasedUpTo, reinterpret_cast<std::uintptr_t>(begin + done));
  }
}

std::size_t TOutputFile::CopyFromFile(const TMappedFileRange& source, std::size_t count) {
  if (descriptor_ < 0) throw Exception(SystemErrorText(EBADF));
  loff_t offset = static_cast<loff_t>(source.offset);
  std::size_t done = 0;
  while (done < count) {
    ssize_t copied = copy_file_range(source.descriptor, &offset, descriptor_, nullptr, count - done, 0);
    if (copied < 0 && errno == EINTR) continue;
    // Not supported between these files, or the source ended early: the caller
    // writes the rest from memory.
    if (copied <= 0) break;
    done += static_cast<std::size_t>(copied);
  }
  return done;
}

void TOutputFile::Close() {
  if (descriptor_ < 0) return;
  int descriptor = descriptor_;
  descriptor_ = -1;
  // close is not retried on EINTR: the descriptor is released either way on Linux.
  if (::close(descriptor) != 0 && errno != EINTR) throw Exception(SystemErrorText(errno));
}
