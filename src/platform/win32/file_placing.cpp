#include <windows.h>

#include "platform/file_placing.h"
#include "platform/win32/wide_path.h"

bool CreateNewFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0; }

namespace {

// A file deleted while another process has it open (a batch beside this one
// comparing it with its own) keeps its name until that handle closes, which
// takes moments; the folder counts as not empty until then.
constexpr int FolderRemovalAttempts = 80;
constexpr DWORD FolderRemovalPauseMilliseconds = 25;

}  // namespace

bool RemoveEmptyFolder(const std::string& path) {
  const std::wstring folder = WidePath(path);
  for (int attempt = 1;; ++attempt) {
    if (RemoveDirectoryW(folder.c_str())) return true;
    if (GetLastError() != ERROR_DIR_NOT_EMPTY || attempt == FolderRemovalAttempts) return false;
    Sleep(FolderRemovalPauseMilliseconds);
  }
}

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

// A hard link fails when anything has the name; where the volume has none (FAT,
// some shares) a move without MOVEFILE_REPLACE_EXISTING does the same, and on
// one volume it is a rename: one step, on local disks and shares alike.
TPlaceResult PlaceUnderNewName(const std::string& from, const std::string& to) {
  if (CreateHardLinkW(WidePath(to).c_str(), WidePath(from).c_str(), nullptr)) return TPlaceResult::Placed;
  const DWORD linkError = GetLastError();
  if (linkError == ERROR_ALREADY_EXISTS || linkError == ERROR_FILE_EXISTS) return TPlaceResult::NameTaken;
  if (linkError == ERROR_PATH_NOT_FOUND || linkError == ERROR_ACCESS_DENIED) return TPlaceResult::Failed;
  if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return TPlaceResult::Placed;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? TPlaceResult::NameTaken : TPlaceResult::Failed;
}
