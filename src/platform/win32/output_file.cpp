// The output is written under a temporary name in its final folder, flushed to
// the disk and only then moved over the final name in one step: a reader of the
// final name sees the old file or the whole new one, never a part, and a run
// that fails leaves no file behind.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_path.h"

namespace {

constexpr std::size_t WriteChunkBytes = std::size_t{8} << 20;
constexpr int TemporaryNameAttempts = 32;
constexpr int ReplaceAttempts = 40;
constexpr DWORD ReplacePauseMilliseconds = 25;
const char* const NotRegularFileText = "Not a regular file";

std::uint64_t RandomNumber() {
  // The name only has to differ between processes and calls; CREATE_NEW guards the rest.
  static std::uint64_t counter = 0;
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return static_cast<std::uint64_t>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull ^
         (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ ++counter;
}

std::string TemporaryName(const std::string& folder) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(RandomNumber()));
  return folder + ".tavrune-" + suffix + ".tmp";
}

// The same words as on Linux, where the system has its own error for a folder.
std::string FolderRefusal() { return "Is a directory"; }

// Empty when the final path may be replaced: nothing there, a regular file or a
// reparse point (which is replaced, not followed); otherwise the reason.
std::string ReplaceRefusal(const std::string& path) {
  if (path.empty() || IsPathDelimiter(path.back())) return FolderRefusal();
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? std::string() : SystemErrorText(error);
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderRefusal();
  // Device names such as "NUL" or "COM1" answer to attribute queries too.
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  bool regular = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular ? std::string() : NotRegularFileText;
}

// Another process replacing or reading the same final name at this moment, or a
// scanner looking into the new file, makes the move fail for a short while.
bool IsPassingConflict(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool MoveOverFinalName(const std::string& temporaryPath, const std::string& finalPath, DWORD& error) {
  for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
    // Write-through: the new name is on the disk when the call returns.
    if (MoveFileExW(WidePath(temporaryPath).c_str(), WidePath(finalPath).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    error = GetLastError();
    if (!IsPassingConflict(error)) return false;
    Sleep(ReplacePauseMilliseconds);
  }
  return false;
}

}  // namespace

TOutputFile::~TOutputFile() { Discard(); }

void TOutputFile::Discard() {
  if (descriptor_ >= 0) _close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) DeleteFileW(WidePath(temporaryPath_).c_str());
  temporaryPath_.clear();
  finalPath_.clear();
}

void TOutputFile::Create(const std::string& path) {
  Discard();
  std::string refusal = ReplaceRefusal(path);
  if (!refusal.empty()) throw Exception("Cannot create file \"" + path + "\". " + refusal);
  const std::string folder = ExtractFilePath(path);
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string candidate = TemporaryName(folder);
    // A new name only: nothing planted under it is ever opened or followed.
    HANDLE file = CreateFileW(WidePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      break;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY);
    if (descriptor < 0) {
      CloseHandle(file);
      DeleteFileW(WidePath(candidate).c_str());
      error = ERROR_TOO_MANY_OPEN_FILES;
      break;
    }
    descriptor_ = descriptor;
    temporaryPath_ = candidate;
    finalPath_ = path;
    return;
  }
  throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(error));
}

void TOutputFile::Write(const void* data, std::size_t count) {
  if (descriptor_ < 0) throw Exception(SystemErrorText(ERROR_INVALID_HANDLE));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    DWORD chunk = count > WriteChunkBytes ? static_cast<DWORD>(WriteChunkBytes) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(FileHandle(descriptor_), bytes, chunk, &written, nullptr))
      throw Exception(SystemErrorText(GetLastError()));
    // A file that accepts nothing has no room left.
    if (written == 0) throw Exception(SystemErrorText(ERROR_DISK_FULL));
    bytes += written;
    count -= written;
  }
}

void TOutputFile::WriteStream(const void* data, std::size_t count) { Write(data, count); }

std::size_t TOutputFile::CopyFromFile(const TMappedFileRange&, std::size_t) { return 0; }

void TOutputFile::Commit() {
  if (descriptor_ < 0) throw Exception(SystemErrorText(ERROR_INVALID_HANDLE));
  int descriptor = descriptor_;
  descriptor_ = -1;
  // On the disk before it takes the final name, so a crash cannot leave a short file there.
  DWORD error = FlushFileBuffers(FileHandle(descriptor)) ? ERROR_SUCCESS : GetLastError();
  _close(descriptor);
  if (error != ERROR_SUCCESS) {
    Discard();
    throw Exception(SystemErrorText(error));
  }
  // Whatever appeared at the final path meanwhile is checked again just before it is replaced.
  std::string refusal = ReplaceRefusal(finalPath_);
  if (refusal.empty() && !MoveOverFinalName(temporaryPath_, finalPath_, error)) refusal = SystemErrorText(error);
  if (!refusal.empty()) {
    std::string path = finalPath_;
    Discard();
    throw Exception("Cannot create file \"" + path + "\". " + refusal);
  }
  temporaryPath_.clear();
  finalPath_.clear();
}
