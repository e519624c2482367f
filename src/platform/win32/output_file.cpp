// The output is written under a temporary name beside its final path, flushed to
// the disk and only then moved over the final name in one step: a reader of the
// final name sees the old file or the whole new one, never a part, and a run
// that fails leaves no file behind.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "platform/exception.h"
#include "platform/output_file.h"
#include "platform/win32/system_error.h"

namespace {

constexpr std::size_t WriteChunkBytes = std::size_t{8} << 20;
constexpr int TemporaryNameAttempts = 100;
constexpr int ReplaceAttempts = 40;
constexpr DWORD ReplacePauseMilliseconds = 25;

struct TPendingOutput {
  std::string temporaryPath;
  std::string finalPath;
};

// The names of this process's open outputs, by descriptor.
std::map<int, TPendingOutput>& Pending() {
  static std::map<int, TPendingOutput> pending;
  return pending;
}

HANDLE FileHandle(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

std::string TemporaryName(const std::string& path, int attempt) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(attempt) + ".tmp";
}

// Another process replacing or reading the same final name at this moment, or a
// scanner looking into the new file, makes the move fail for a short while.
bool IsPassingConflict(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool MoveOverFinalName(const std::string& temporaryPath, const std::string& finalPath, DWORD& error) {
  for (int attempt = 0; attempt < ReplaceAttempts; ++attempt) {
    if (MoveFileExA(temporaryPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    error = GetLastError();
    if (!IsPassingConflict(error)) return false;
    Sleep(ReplacePauseMilliseconds);
  }
  return false;
}

// Drops the temporary file of an output that is not completed.
void Abandon(int descriptor) {
  _close(descriptor);
  auto found = Pending().find(descriptor);
  if (found == Pending().end()) return;
  DeleteFileA(found->second.temporaryPath.c_str());
  Pending().erase(found);
}

}  // namespace

TOutputFile::~TOutputFile() {
  if (descriptor_ >= 0) Abandon(descriptor_);
}

void TOutputFile::Create(const std::string& path) {
  if (descriptor_ >= 0) {
    Abandon(descriptor_);
    descriptor_ = -1;
  }
  // The output must go to a folder that exists: the temporary file shows that.
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string temporaryPath = TemporaryName(path, attempt);
    // A new name only: nothing planted under it is ever opened or followed.
    HANDLE file = CreateFileA(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(error));
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY);
    if (descriptor < 0) {
      CloseHandle(file);
      DeleteFileA(temporaryPath.c_str());
      throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(ERROR_TOO_MANY_OPEN_FILES));
    }
    descriptor_ = descriptor;
    Pending()[descriptor] = {temporaryPath, path};
    return;
  }
  throw Exception("Cannot create file \"" + path + "\". " + SystemErrorText(ERROR_FILE_EXISTS));
}

void TOutputFile::Write(const void* data, std::size_t count) {
  if (descriptor_ < 0) throw Exception(SystemErrorText(ERROR_INVALID_HANDLE));
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    DWORD chunk = count > WriteChunkBytes ? static_cast<DWORD>(WriteChunkBytes) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(FileHandle(descriptor_), bytes, chunk, &written, nullptr)) throw Exception(SystemErrorText(GetLastError()));
    // A file that accepts nothing has no room left.
    if (written == 0) throw Exception(SystemErrorText(ERROR_DISK_FULL));
    bytes += written;
    count -= written;
  }
}

void TOutputFile::WriteStream(const void* data, std::size_t count) { Write(data, count); }

std::size_t TOutputFile::CopyFromFile(const TMappedFileRange&, std::size_t) { return 0; }

void TOutputFile::Close() {
  if (descriptor_ < 0) return;
  int descriptor = descriptor_;
  descriptor_ = -1;
  TPendingOutput pending = Pending()[descriptor];
  // On the disk before it takes the final name, so a crash cannot leave a short file there.
  if (!FlushFileBuffers(FileHandle(descriptor))) {
    DWORD error = GetLastError();
    Abandon(descriptor);
    throw Exception(SystemErrorText(error));
  }
  _close(descriptor);
  Pending().erase(descriptor);
  DWORD error = ERROR_SUCCESS;
  if (!MoveOverFinalName(pending.temporaryPath, pending.finalPath, error)) {
    DeleteFileA(pending.temporaryPath.c_str());
    throw Exception("Cannot create file \"" + pending.finalPath + "\". " + SystemErrorText(error));
  }
}
