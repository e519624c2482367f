#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/exception.h"
#include "platform/platform_messages.h"
#include "platform/stream.h"
#include "platform/win32/file_handle.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_path.h"

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, DWORD error) {
  throw Exception(PlatformMessages::CannotOpenFile(fileName, SystemErrorText(error)));
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName) {
  // Others may read the file meanwhile but not write it.
  HANDLE file = CreateFileW(WidePath(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseOpenError(fileName, GetLastError());
  LARGE_INTEGER size{};
  // Only a file on disk is a picture: a pipe or a device could block a read.
  const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;
  if (!onDisk || !GetFileSizeEx(file, &size)) {
    const DWORD error = onDisk ? GetLastError() : ERROR_INVALID_PARAMETER;
    CloseHandle(file);
    RaiseOpenError(fileName, error);
  }
  descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY);
  if (descriptor_ < 0) {
    CloseHandle(file);
    RaiseOpenError(fileName, ERROR_TOO_MANY_OPEN_FILES);
  }
  size_ = size.QuadPart;
}

TFileStream::~TFileStream() {
  if (descriptor_ >= 0) _close(descriptor_);
}

std::int64_t TFileStream::ReadAt(void* target, std::size_t count, std::int64_t offset) {
  // One read call takes at most 4 GiB - 1; the caller asks again for the rest.
  DWORD wanted = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(count);
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (!ReadFile(FileHandle(descriptor_), target, wanted, &got, &position))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}
