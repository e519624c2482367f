/*
 * Holds one regular file open and guards it with an advisory flock lock, polled until a deadline.
 * Open comes first, since locking, reading and writing return false without a descriptor. The
 * reads and writes do not check the lock, so callers bracket them with Lock and Unlock themselves.
 */
#include "platform/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace {

constexpr long PollNanoseconds = 1000000;

// Loops because one call may take only part of the bytes: if 4 of 10 are accepted, the next call
// sends the other 6, in positioned mode at offset + 4. Bytes written before a failure stay in the
// file.
bool WriteAll(int descriptor, const char* bytes, std::size_t count, off_t offset, bool positioned) {
  std::size_t written = 0;
  while (written < count) {
    ssize_t done = positioned
                       ? pwrite(descriptor, bytes + written, count - written, offset + static_cast<off_t>(written))
                       : write(descriptor, bytes + written, count - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    written += static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

TLockedFile::~TLockedFile() { Close(); }

bool TLockedFile::Open(const std::string& path, TLockedFileMode mode) {
  Close();
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader.
  int flags = O_CREAT | O_CLOEXEC | O_NONBLOCK;
  flags |= mode == TLockedFileMode::Append ? O_WRONLY | O_APPEND : O_RDWR | O_NOFOLLOW;
  int descriptor;
  do {
    // The umask decides: a group that shares the logs and the UID state runs with 002.
    descriptor = open(path.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  struct stat status {};
  // Checking the descriptor, not the path, makes sure the file examined is the one opened.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  return true;
}

bool TLockedFile::Lock(int timeoutMilliseconds) {
  if (descriptor_ < 0) return false;
  if (locked_) return true;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
  for (;;) {
    if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      locked_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return false;
    auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) return false;
    long pause = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count());
    // Sleeps at most 1 ms, or less near the deadline: with 0.4 ms left it sleeps 0.4 ms. A timeout
    // of zero or below gives up at the first busy answer.
    if (pause > PollNanoseconds) pause = PollNanoseconds;
    struct timespec interval = {0, pause};
    nanosleep(&interval, nullptr);
  }
}

void TLockedFile::Unlock() {
  if (descriptor_ >= 0 && locked_) flock(descriptor_, LOCK_UN);
  locked_ = false;
}

void TLockedFile::Close() {
  // An flock lock belongs to the open file, which a forked child's descriptor shares, so closing
  // alone could leave it held.
  Unlock();
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

bool TLockedFile::Append(const std::string& bytes) {
  return descriptor_ >= 0 && WriteAll(descriptor_, bytes.data(), bytes.size(), 0, false);
}

bool TLockedFile::ReadAll(std::string& content, std::size_t limit) {
  content.clear();
  if (descriptor_ < 0) return false;
  char buffer[256];
  off_t offset = 0;
  for (;;) {
    ssize_t count = pread(descriptor_, buffer, sizeof buffer, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    // Tested before appending, so content never exceeds the limit. With a limit of 300, a piece of
    // 256 followed by one of 45 fails and leaves the first 256 in content.
    if (content.size() + static_cast<std::size_t>(count) > limit) return false;
    content.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

bool TLockedFile::Replace(const std::string& content) {
  if (descriptor_ < 0) return false;
  // Writes from offset 0 and cuts afterwards: 3 new bytes over 5 old ones leave 2 stale bytes
  // until ftruncate drops them.
  if (!WriteAll(descriptor_, content.data(), content.size(), 0, true)) return false;
  return ftruncate(descriptor_, static_cast<off_t>(content.size())) == 0;
}
