// The Windows calls under TOutputFile.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/output_file_system.h"
#include "platform/platform_messages.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_path.h"

namespace output_file_system {

namespace {

constexpr std::size_t WriteChunkBytes = std::size_t{8} << 20;
constexpr int ReplaceAttempts = 40;
constexpr DWORD ReplacePauseMilliseconds = 25;

// Another process replacing or reading the same final name at this moment, or a
// scanner looking into the new file, makes the move fail for a short while.
bool IsPassingConflict(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::string ErrorText(TError error) { return SystemErrorText(error); }

TError NotOpenError() { return ERROR_INVALID_HANDLE; }

std::string FolderRefusalText() { return PlatformMessages::FolderIsNotAFile; }

bool InspectPath(const std::string& path, TPathKind& kind, TError& error) {
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    kind = TPathKind::Missing;
    return error == ERROR_FILE_NOT_FOUND;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    kind = TPathKind::Link;
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    kind = TPathKind::Folder;
    return true;
  }
  // Device names such as "NUL" or "COM1" answer to attribute queries too.
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  kind = TPathKind::RegularFile;
  if (file == INVALID_HANDLE_VALUE) return true;
  if (GetFileType(file) != FILE_TYPE_DISK) kind = TPathKind::Other;
  CloseHandle(file);
  return true;
}

std::uint64_t RandomNumber() {
  // The name only has to differ between processes and calls; CREATE_NEW guards the rest.
  static std::uint64_t counter = 0;
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return static_cast<std::uint64_t>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ ++counter;
}

TCreateResult CreateNewFile(const std::string& path, int& descriptor, TError& error) {
  // A new name only: nothing planted under it is ever opened or followed.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? TCreateResult::NameTaken
                                                                         : TCreateResult::Failed;
  }
  descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY);
  if (descriptor < 0) {
    CloseHandle(file);
    DeleteFileW(WidePath(path).c_str());
    error = ERROR_TOO_MANY_OPEN_FILES;
    return TCreateResult::Failed;
  }
  return TCreateResult::Created;
}

std::size_t WriteSome(int descriptor, const void* data, std::size_t count, TError& error) {
  DWORD chunk = count > WriteChunkBytes ? static_cast<DWORD>(WriteChunkBytes) : static_cast<DWORD>(count);
  DWORD written = 0;
  if (!WriteFile(FileHandle(descriptor), data, chunk, &written, nullptr)) {
    error = GetLastError();
    return 0;
  }
  // A file that accepts nothing has no room left.
  if (written == 0) error = ERROR_DISK_FULL;
  return written;
}

// A mapped file is never found on Windows (FindMappedFileRange), so its bytes
// are always written from memory.
std::size_t CopyFromMappedFile(int, const TMappedFileRange&, std::size_t) { return 0; }

std::uintptr_t ReleaseWholePages(std::uintptr_t begin, std::uintptr_t) { return begin; }

TError FlushFile(int descriptor) { return FlushFileBuffers(FileHandle(descriptor)) ? NoError : GetLastError(); }

TError CloseFile(int descriptor) {
  _close(descriptor);
  return NoError;
}

bool MoveOver(const std::string& from, const std::string& to, TError& error) {
  for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
    // Write-through: the new name is on the disk when the call returns.
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD moveError = GetLastError();
    error = moveError;
    if (!IsPassingConflict(moveError)) return false;
    Sleep(ReplacePauseMilliseconds);
  }
  return false;
}

// MoveOver writes the new name through to the disk already.
void FlushFolder(const std::string&) {}

}  // namespace output_file_system
