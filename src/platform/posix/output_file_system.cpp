// The POSIX calls under TOutputFile.
#include "platform/output_file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/mapped_file.h"

namespace output_file_system {

std::string ErrorText(TError error) { return std::strerror(static_cast<int>(error)); }

TError NotOpenError() { return EBADF; }

std::string FolderRefusalText() { return ErrorText(EISDIR); }

bool InspectPath(const std::string& path, TPathKind& kind, TError& error) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      error = static_cast<TError>(errno);
      return false;
    }
    kind = TPathKind::Missing;
  } else if (S_ISREG(status.st_mode)) {
    kind = TPathKind::RegularFile;
  } else if (S_ISLNK(status.st_mode)) {
    kind = TPathKind::Link;
  } else {
    kind = S_ISDIR(status.st_mode) ? TPathKind::Folder : TPathKind::Other;
  }
  return true;
}

std::uint64_t RandomNumber() {
  std::uint64_t number = 0;
  if (getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number)) return number;
  // Without the kernel's generator the name still differs per process and per call.
  static std::uint64_t counter = 0;
  auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return ticks ^ (static_cast<std::uint64_t>(getpid()) << 32) ^ ++counter;
}

TCreateResult CreateNewFile(const std::string& path, int& descriptor, TError& error) {
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor >= 0) return TCreateResult::Created;
  error = static_cast<TError>(errno);
  return errno == EEXIST ? TCreateResult::NameTaken : TCreateResult::Failed;
}

std::size_t WriteSome(int descriptor, const void* data, std::size_t count, TError& error) {
  for (;;) {
    ssize_t written = ::write(descriptor, data, count);
    if (written > 0) return static_cast<std::size_t>(written);
    if (written < 0 && errno == EINTR) continue;
    // A regular file that accepts nothing has no room left.
    error = written < 0 ? static_cast<TError>(errno) : ENOSPC;
    return 0;
  }
}

std::size_t CopyFromMappedFile(int descriptor, const TMappedFileRange& source, std::size_t count) {
  loff_t offset = static_cast<loff_t>(source.offset);
  std::size_t done = 0;
  while (done < count) {
    ssize_t copied = copy_file_range(source.descriptor, &offset, descriptor, nullptr, count - done, 0);
    if (copied < 0 && errno == EINTR) continue;
    // Not supported between these files, a full disk or a source that ended
    // early: the caller writes the rest from memory, and that write reports it.
    if (copied <= 0) break;
    done += static_cast<std::size_t>(copied);
  }
  return done;
}

// The pages come back from the file if touched again, and stay in the page
// cache meanwhile.
std::uintptr_t ReleaseWholePages(std::uintptr_t begin, std::uintptr_t end) {
  static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
  std::uintptr_t last = end / pageSize * pageSize;
  if (first >= last) return begin;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  return last;
}

TError FlushFile(int descriptor) {
  while (fsync(descriptor) != 0) {
    if (errno != EINTR) return static_cast<TError>(errno);
  }
  return NoError;
}

// close is not retried on EINTR: the descriptor is released either way on Linux.
TError CloseFile(int descriptor) {
  if (::close(descriptor) != 0 && errno != EINTR) return static_cast<TError>(errno);
  return NoError;
}

bool MoveOver(const std::string& from, const std::string& to, TError& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = static_cast<TError>(errno);
  return false;
}

// A folder the account may write into but not read (a drop box) cannot be
// opened, and a file system that cannot flush a folder says so with EINVAL; the
// renamed file is complete either way.
void FlushFolder(const std::string& folder) {
  int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  while (fsync(descriptor) != 0 && errno == EINTR) {
  }
  close(descriptor);
}

}  // namespace output_file_system
