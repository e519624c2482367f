// A small file shared by several processes, guarded by an advisory lock on the
// file itself, so no lock file or folder exists that another user could create
// first or hold.
//
// Contract:
// - Open opens the regular file at path, creating it (read and write for the
//   owner, read for others, less the umask) when it is missing. It fails for a
//   FIFO, a device or a folder without waiting, and in TLockedFileMode::State
//   also for a final symbolic link.
// - Lock waits at most the given time for the exclusive lock and tells whether
//   it holds it. The lock guards against other callers of Lock only; the system
//   drops it when its holder ends, so a holder that dies never blocks the others.
// - On Windows the lock of a TLockedFileMode::Append file is the log's named
//   mutex "qxTavruneLogwMutex", shared by every instance and released after each
//   line; a mutex its holder left behind counts as acquired. A State file is
//   locked with LockFileEx.
// - No call raises; failures give false. Unlock and Close are harmless when
//   nothing is held or open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TLockedFileMode {
  Append,  // every Append goes to the end of the file
  State,   // read and replaced whole with ReadAll and Replace
};

class TLockedFile {
 public:
  TLockedFile() = default;
  ~TLockedFile();
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;

  bool Open(const std::string& path, TLockedFileMode mode);
  bool Lock(int timeoutMilliseconds);
  void Unlock();
  void Close();

  // Appends the bytes in one write, so concurrent appends never interleave
  // within them; true when all were written.
  bool Append(const std::string& bytes);
  // The whole content when it holds at most limit bytes.
  bool ReadAll(std::string& content, std::size_t limit);
  // Replaces the whole content.
  bool Replace(const std::string& content);

 private:
  int descriptor_ = -1;
  bool locked_ = false;
  TLockedFileMode mode_ = TLockedFileMode::Append;
  // The named mutex handle on Windows; unused on POSIX.
  std::intptr_t mutex_ = 0;
};
