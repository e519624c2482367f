#include <windows.h>

#include "platform/exception.h"
#include "platform/mapped_file.h"
#include "platform/platform_messages.h"
#include "platform/win32/system_error.h"
#include "platform/win32/wide_path.h"

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, DWORD error) {
  throw Exception(PlatformMessages::CannotOpenFile(fileName, SystemErrorText(error)));
}

[[noreturn]] void RaiseMapError(const std::string& fileName, DWORD error) {
  throw Exception(PlatformMessages::CannotMapFile(fileName, SystemErrorText(error)));
}

// Closes a handle on every path out of the constructor.
class THandleCloser {
 public:
  explicit THandleCloser(HANDLE handle) : handle_(handle) {}
  ~THandleCloser() { CloseHandle(handle_); }
  THandleCloser(const THandleCloser&) = delete;
  THandleCloser& operator=(const THandleCloser&) = delete;

 private:
  HANDLE handle_;
};

}  // namespace

TMappedFile::TMappedFile(const std::string& fileName) {
  // Others may read the file meanwhile but not write it, so the mapping stays whole.
  HANDLE file = CreateFileW(WidePath(fileName).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseOpenError(fileName, GetLastError());
  THandleCloser fileCloser(file);
  if (GetFileType(file) != FILE_TYPE_DISK) RaiseOpenError(fileName, ERROR_INVALID_PARAMETER);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) RaiseOpenError(fileName, GetLastError());
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  if (size_ == 0) return;
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) RaiseMapError(fileName, GetLastError());
  // The view keeps the mapping and the file open until it is unmapped.
  THandleCloser mappingCloser(mapping);
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) RaiseMapError(fileName, GetLastError());
  data_ = static_cast<const std::uint8_t*>(view);
}

TMappedFile::~TMappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

// Windows copies no file range inside the kernel: a writer writes mapped bytes
// from memory, and the system drops their pages as it needs the memory.
bool FindMappedFileRange(const void*, std::uint64_t, TMappedFileRange&) { return false; }
