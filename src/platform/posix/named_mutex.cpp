// The named mutex is an advisory lock on a lock file in a folder only the current
// user can write; the kernel drops the lock when its holder ends, so a holder that
// dies never keeps the others waiting.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

constexpr long pollNanoseconds = 1000000;

// Another local user must not be able to pre-create the lock file or turn it into a
// symlink, so only a real folder of ours that nobody else can write is accepted.
bool IsPrivateFolder(const std::string& path, bool requireExactMode) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if (requireExactMode) return (info.st_mode & 07777) == 0700;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string LockFolder() {
  const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeFolder != nullptr && runtimeFolder[0] == '/' && IsPrivateFolder(runtimeFolder, true)) {
    return runtimeFolder;
  }
  std::string folder = "/tmp/tavrune-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(folder, false)) return {};
  return folder;
}

bool IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

TNamedMutex::~TNamedMutex() { Close(); }

bool TNamedMutex::Open(const std::string& name) {
  Close();
  try {
    if (!IsValidName(name)) return false;
    std::string folder = LockFolder();
    if (folder.empty()) return false;
    std::string path = folder + "/" + name + ".lock";
    int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
      close(descriptor);
      return false;
    }
    name_ = name;
    descriptor_ = descriptor;
    openerProcess_ = static_cast<int>(getpid());
    held_ = false;
    return true;
  } catch (...) {
    return false;
  }
}

bool TNamedMutex::ReopenAfterFork() {
  if (descriptor_ < 0 || openerProcess_ == static_cast<int>(getpid())) return true;
  std::string name = name_;
  // Closing our copy leaves the parent's lock alone: the parent still holds the file.
  close(descriptor_);
  descriptor_ = -1;
  held_ = false;
  return Open(name);
}

TNamedMutex::TWaitResult TNamedMutex::Wait(int timeoutMilliseconds) {
  if (!ReopenAfterFork() || descriptor_ < 0) return TWaitResult::Failed;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
  for (;;) {
    if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return TWaitResult::Acquired;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return TWaitResult::Failed;
    auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) return TWaitResult::TimedOut;
    long pause = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count());
    if (pause > pollNanoseconds) pause = pollNanoseconds;
    struct timespec interval = {0, pause};
    nanosleep(&interval, nullptr);
  }
}

void TNamedMutex::Release() {
  // A forked child must not unlock the lock its parent holds through the shared file.
  if (descriptor_ < 0 || !held_ || openerProcess_ != static_cast<int>(getpid())) return;
  flock(descriptor_, LOCK_UN);
  held_ = false;
}

void TNamedMutex::Close() {
  Release();
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  held_ = false;
  name_.clear();
  openerProcess_ = 0;
}
