/*
 * Answers questions about paths from their Windows attributes and creates or removes what they
 * name. FileExists and IsFolder go through AttributesOf, which reports an empty path and a failed
 * query alike as NoAttributes. ForceFolders builds a chain of folders, starting behind the root
 * that RootLength measures.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <vector>

#include "platform/file_checks.h"
#include "platform/win32/wide_path.h"

namespace {

constexpr DWORD NoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD AttributesOf(const std::string& path) {
  if (path.empty()) return NoAttributes;
  return GetFileAttributesW(WidePath(path).c_str());
}

// The length of the root a folder chain cannot create: "C:\", "\\server\share\" or "\".
std::size_t RootLength(const std::string& path) {
  // "C:\a" gives 3, while the drive-relative "C:a" gives 2.
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsPathDelimiter(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsPathDelimiter(path[0]) && IsPathDelimiter(path[1])) {
    // Skips the server and share names with one delimiter after each: "\\server\share\a" gives 15.
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !IsPathDelimiter(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  return !path.empty() && IsPathDelimiter(path[0]) ? 1 : 0;
}

}  // namespace

char PathDelimiter() { return '\\'; }

bool IsPathDelimiter(char character) { return character == '\\' || character == '/' || character == ':'; }

// A folder counts as existing too.
bool FileExists(const std::string& path) { return AttributesOf(path) != NoAttributes; }

bool IsFolder(const std::string& path) {
  DWORD attributes = AttributesOf(path);
  return attributes != NoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::uint64_t RegularFileSize(const std::string& path) {
  if (!IsRegularFile(path)) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).c_str()) != 0; }

bool ForceFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Each missing folder from the root down; one that appears meanwhile is fine.
  for (std::size_t at = RootLength(path); at <= path.size(); ++at) {
    // A colon does not end a folder name here, unlike in IsPathDelimiter. "C:\a\b" starts at 3 and
    // tries "C:\a", then "C:\a\b".
    if (at < path.size() && path[at] != '\\' && path[at] != '/') continue;
    std::string folder = path.substr(0, at);
    if (folder.empty() || IsFolder(folder)) continue;
    if (!CreateDirectoryW(WidePath(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  // ERROR_ALREADY_EXISTS also comes back when a file has the name, so the result is checked once
  // more.
  return IsFolder(path);
}
