#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/exception.h"
#include "platform/mapped_file.h"

namespace {

constexpr std::size_t StreamChunkBytes = std::size_t{8} << 20;
constexpr std::size_t ReleaseThresholdBytes = std::size_t{64} << 20;
constexpr int TemporaryNameAttempts = 32;
const char* const NotRegularFileText = "Not a regular file";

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

// The folder part of a path, ending in "/", or empty for the working folder.
std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::uint64_t RandomNumber() {
  std::uint64_t number = 0;
  if (getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number)) return number;
  // Without the kernel's generator the name still differs per process and per call.
  static std::uint64_t counter = 0;
  auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return ticks ^ (static_cast<std::uint64_t>(getpid()) << 32) ^ ++counter;
}

std::string TemporaryName(const std::string& folder) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(RandomNumber()));
  return folder + ".tavrune-" + suffix + ".tmp";
}

// Empty when the final path may be replaced: nothing there, a regular file or a
// symbolic link (which is replaced, not followed); otherwise the reason.
std::string ReplaceRefusal(const std::string& path) {
  if (path.empty() || path.back() == '/') return SystemErrorText(EISDIR);
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return errno == ENOENT ? std::string() : SystemErrorText(errno);
  if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return {};
  return S_ISDIR(status.st_mode) ? SystemErrorText(EISDIR) : NotRegularFileText;
}

// Makes a rename in the folder durable where the folder can be opened. A folder
// the account may write into but not read (a drop box) cannot be opened, and a
// file system that cannot flush a folder says so with EINVAL; the renamed file is
// complete either way, so this is best effort and reports nothing.
void FlushFolder(const std::string& folder) {
  int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  while (fsync(descriptor) != 0 && errno == EINTR) {
  }
  close(descriptor);
}

}  // namespace

TOutputFile::~TOutputFile() { Discard(); }

void TOutputFile::Discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  finalPath_.clear();
}

void TOutputFile::Create(const std::string& path) {
  Discard();
  std::string refusal = ReplaceRefusal(path);
  if (!refusal.empty()) throw Exception("Cannot create file \"" + path + "\". " + refusal);
  const std::string folder = FolderOf(path);
  int error = EEXIST;
  for (int attempt = 0; attempt < TemporaryNameAttempts && error == EEXIST; ++attempt) {
    std::string candidate = TemporaryName(folder);
    int descriptor;
    do {
      descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) {
      descriptor_ = descriptor;
      temporaryPath_ = candidate;
      finalPath_ = path;
      return;
    }
    error = errno;
  }
  throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(error));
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
    // Not supported between these files, a full disk or a source that ended
    // early: the caller writes the rest from memory, and that write reports it.
    if (copied <= 0) break;
    done += static_cast<std::size_t>(copied);
  }
  return done;
}

void TOutputFile::Commit() {
  if (descriptor_ < 0) throw Exception(SystemErrorText(EBADF));
  int descriptor = descriptor_;
  descriptor_ = -1;
  int error = 0;
  while (fsync(descriptor) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  // close is not retried on EINTR: the descriptor is released either way on Linux.
  if (::close(descriptor) != 0 && errno != EINTR && error == 0) error = errno;
  if (error != 0) {
    Discard();
    throw Exception(SystemErrorText(error));
  }
  // Whatever appeared at the final path meanwhile is checked again just before it is replaced.
  std::string refusal = ReplaceRefusal(finalPath_);
  if (refusal.empty() && ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) refusal = SystemErrorText(errno);
  if (!refusal.empty()) {
    std::string path = finalPath_;
    Discard();
    throw Exception("Cannot create file \"" + path + "\". " + refusal);
  }
  temporaryPath_.clear();
  // The file is whole under its final name from here on: nothing after the
  // rename may remove it.
  FlushFolder(FolderOf(finalPath_));
  finalPath_.clear();
}
