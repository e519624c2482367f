// Reparse points (symbolic links and junctions) count as links: looked at
// themselves by PathKindOf and RemoveFileOrLink, followed by the other checks.
#include "platform/file_checks.h"

#include <windows.h>

#include "platform/win32/wide_path.h"

namespace {

// Opens the path for its attributes only; a link is followed unless asked otherwise.
HANDLE OpenForQuery(const std::string& path, bool followLinks) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Device names such as "NUL" or "COM1" answer to attribute queries too, so only an
// object on a disk is a file.
bool IsDiskFile(const std::string& path, bool followLinks) {
  HANDLE file = OpenForQuery(path, followLinks);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return disk;
}

}  // namespace

TPathKind PathKindOf(const std::string& path) {
  if (path.empty()) return TPathKind::Missing;
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device name has no attributes on some systems but opens all the same.
    HANDLE file = OpenForQuery(path, false);
    if (file == INVALID_HANDLE_VALUE) return TPathKind::Missing;
    CloseHandle(file);
    return TPathKind::Other;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::SymbolicLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) || !IsDiskFile(path, false)) return TPathKind::Other;
  return TPathKind::RegularFile;
}

bool IsRegularFile(const std::string& path) {
  HANDLE file = OpenForQuery(path, true);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                 (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  CloseHandle(file);
  return regular;
}

bool IsSameFile(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return false;
  BY_HANDLE_FILE_INFORMATION information[2]{};
  const std::string* paths[2] = {&first, &second};
  for (int index = 0; index < 2; ++index) {
    HANDLE file = OpenForQuery(*paths[index], true);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(file, &information[index]) != 0;
    CloseHandle(file);
    if (!known) return false;
  }
  // The volume's serial number and the file's index name one object, as device and inode do.
  return information[0].dwVolumeSerialNumber == information[1].dwVolumeSerialNumber &&
         information[0].nFileIndexHigh == information[1].nFileIndexHigh &&
         information[0].nFileIndexLow == information[1].nFileIndexLow;
}

bool RemoveFileOrLink(const std::string& path) {
  TPathKind kind = PathKindOf(path);
  if (kind == TPathKind::RegularFile) return DeleteFileW(WidePath(path).c_str()) != 0;
  if (kind != TPathKind::SymbolicLink) return false;
  // A link to a folder is removed as a folder; its target stays either way.
  DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return RemoveDirectoryW(WidePath(path).c_str()) != 0;
  return DeleteFileW(WidePath(path).c_str()) != 0;
}
