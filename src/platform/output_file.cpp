#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/exception.h"

namespace {

constexpr std::size_t StreamChunkBytes = std::size_t{8} << 20;
constexpr std::size_t ReleaseThresholdBytes = std::size_t{64} << 20;

std::string SystemErrorText(int errorNumber) { return std::strerror(errorNumber); }

struct TAddressRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

// The read-only file mapping that holds address, or an empty range when the
// address lies in anonymous memory (heap, stack), in a writable mapping or cannot
// be found. Only pages that were never written can be dropped without loss: they
// come back from the file when touched again.
TAddressRange FileMappingAround(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintmax_t begin = 0, end = 0, offset = 0, inode = 0;
    char permissions[8] = {};
    char device[32] = {};
    // "begin-end perms offset major:minor inode path"
    if (std::sscanf(line.c_str(), "%jx-%jx %7s %jx %31s %ju", &begin, &end, permissions, &offset, device, &inode) !=
        6) {
      continue;
    }
    if (address < begin || address >= end) continue;
    if (inode == 0 || permissions[1] == 'w') return {};
    return {static_cast<std::uintptr_t>(begin), static_cast<std::uintptr_t>(end)};
  }
  return {};
}

// Drops the whole pages inside [begin, end) from the process and gives the address
// up to which pages were covered. They stay in the page cache, so a later read of
// the same file is not slowed down; errors change nothing for the write.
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
  const auto address = reinterpret_cast<std::uintptr_t>(begin);
  const TAddressRange mapping = count > ReleaseThresholdBytes ? FileMappingAround(address) : TAddressRange{};
  // Pages that straddle a chunk boundary are covered once the next chunk is written.
  std::uintptr_t releasedUpTo = address;
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = count - done < StreamChunkBytes ? count - done : StreamChunkBytes;
    Write(begin + done, chunk);
    done += chunk;
    if (mapping.end > releasedUpTo) {
      const std::uintptr_t writtenEnd = address + done < mapping.end ? address + done : mapping.end;
      releasedUpTo = ReleaseWholePages(releasedUpTo, writtenEnd);
    }
  }
}

void TOutputFile::Close() {
  if (descriptor_ < 0) return;
  int descriptor = descriptor_;
  descriptor_ = -1;
  // close is not retried on EINTR: the descriptor is released either way on Linux.
  if (::close(descriptor) != 0 && errno != EINTR) throw Exception(SystemErrorText(errno));
}
