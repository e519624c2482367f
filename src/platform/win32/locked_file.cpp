/*
 * Opens or creates a regular file and guards its use between processes. In Append mode Lock takes
 * a named mutex shared by all log files; in other modes it locks the file's own bytes, so
 * different files don't block each other. Append, ReadAll and Replace check only that a file is
 * open, so taking the lock first is up to the caller. Close releases everything and leaves the
 * object ready for another Open.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/locked_file.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/wide_path.h"

namespace {

// Every instance's log lines go through this one mutex, whatever log file they reach.
constexpr const char* LogMutexName = "qxTavruneLogwMutex";
constexpr DWORD PollMilliseconds = 1;

// Splits the offset into the two halves Windows expects: 0x100000005 becomes Offset 5 and
// OffsetHigh 1.
OVERLAPPED AtOffset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

// The range runs far past the end of the file, so an empty or growing file is covered too. A lock
// held elsewhere fails at once, which leaves the waiting to the caller.
bool WholeFileLock(HANDLE file) {
  OVERLAPPED start = AtOffset(0);
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &start) != 0;
}

bool WaitForLogMutex(std::intptr_t& mutex, int timeoutMilliseconds) {
  // The handle is made on the first wait and kept for later ones, until Close.
  if (mutex == 0) {
    HANDLE created = CreateMutexA(nullptr, FALSE, LogMutexName);
    if (created == nullptr) return false;
    mutex = reinterpret_cast<std::intptr_t>(created);
  }
  DWORD result = WaitForSingleObject(reinterpret_cast<HANDLE>(mutex), static_cast<DWORD>(timeoutMilliseconds));
  // An instance that ended while holding it leaves it abandoned; the log is still whole.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

}  // namespace

TLockedFile::~TLockedFile() { Close(); }

bool TLockedFile::Open(const std::string& path, TLockedFileMode mode) {
  Close();
  if (path.empty()) return false;
  // Others open the same file at once and wait for the lock afterwards, so sharing is wide.
  DWORD access = mode == TLockedFileMode::Append ? FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE;
  // In State mode a link is opened itself rather than followed, so the reparse point check below
  // rejects it.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == TLockedFileMode::State ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE file = CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                 (information.dwFileAttributes &
                  (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  int descriptor = regular ? _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR) : -1;
  if (descriptor < 0) {
    CloseHandle(file);
    return false;
  }
  descriptor_ = descriptor;
  mode_ = mode;
  return true;
}

bool TLockedFile::Lock(int timeoutMilliseconds) {
  if (descriptor_ < 0) return false;
  if (locked_) return true;
  if (timeoutMilliseconds < 0) timeoutMilliseconds = 0;
  if (mode_ == TLockedFileMode::Append) {
    locked_ = WaitForLogMutex(mutex_, timeoutMilliseconds);
    return locked_;
  }
  // A timeout of 0 still makes one attempt, because the deadline is tested only after a failed
  // one.
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMilliseconds);
  for (;;) {
    if (WholeFileLock(FileHandle(descriptor_))) {
      locked_ = true;
      return true;
    }
    // Only a lock held by someone else is worth waiting for; other errors would not pass by
    // polling.
    if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
    if (GetTickCount64() >= deadline) return false;
    Sleep(PollMilliseconds);
  }
}

void TLockedFile::Unlock() {
  if (locked_) {
    if (mode_ == TLockedFileMode::Append) {
      ReleaseMutex(reinterpret_cast<HANDLE>(mutex_));
    } else if (descriptor_ >= 0) {
      // Unlocking must name exactly the range that WholeFileLock took.
      OVERLAPPED start = AtOffset(0);
      UnlockFileEx(FileHandle(descriptor_), 0, MAXDWORD, MAXDWORD, &start);
    }
  }
  locked_ = false;
}

void TLockedFile::Close() {
  // Comes first because it still needs the mutex handle or the descriptor that are closed below.
  Unlock();
  if (mutex_ != 0) CloseHandle(reinterpret_cast<HANDLE>(mutex_));
  mutex_ = 0;
  if (descriptor_ >= 0) _close(descriptor_);
  descriptor_ = -1;
}

bool TLockedFile::Append(const std::string& bytes) {
  if (descriptor_ < 0) return false;
  // The file was opened for appending only, so this one write lands at the end.
  DWORD written = 0;
  return WriteFile(FileHandle(descriptor_), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool TLockedFile::ReadAll(std::string& content, std::size_t limit) {
  content.clear();
  if (descriptor_ < 0) return false;
  char buffer[256];
  std::uint64_t offset = 0;
  for (;;) {
    OVERLAPPED position = AtOffset(offset);
    DWORD count = 0;
    // Reading at or past the end fails with ERROR_HANDLE_EOF, which here means that the whole file
    // was read.
    if (!ReadFile(FileHandle(descriptor_), buffer, sizeof buffer, &count, &position))
      return GetLastError() == ERROR_HANDLE_EOF;
    if (count == 0) return true;
    // A file of exactly limit bytes passes. With a limit of 300, a 400-byte file fails on its
    // second block and leaves the first 256 bytes in content.
    if (content.size() + count > limit) return false;
    content.append(buffer, count);
    offset += count;
  }
}

bool TLockedFile::Replace(const std::string& content) {
  if (descriptor_ < 0) return false;
  HANDLE file = FileHandle(descriptor_);
  OVERLAPPED start = AtOffset(0);
  DWORD written = 0;
  if (!content.empty() &&
      (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, &start) ||
       written != content.size()))
    return false;
  // The cut follows the write: 4 new bytes over 10 old ones leave 6 stale bytes until the end
  // moves to 4. Empty content skips the write and just cuts the file to nothing.
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(content.size());
  return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}
