#include <windows.h>

#include "platform/file_placing.h"
#include "platform/win32/wide_path.h"

bool CreateNewFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0; }

bool RemoveEmptyFolder(const std::string& path) { return RemoveDirectoryW(WidePath(path).c_str()) != 0; }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = WidePath(folder);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(NarrowName(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name,
// and on one volume it is a rename: one step, on local disks and shares alike.
TPlaceResult PlaceUnderNewName(const std::string& from, const std::string& to) {
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return TPlaceResult::Placed;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? TPlaceResult::NameTaken : TPlaceResult::Failed;
}
