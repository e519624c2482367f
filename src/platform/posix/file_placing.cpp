#include "platform/file_placing.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A rename that fails rather than replace; not every C library wraps it.
int RenameWithoutReplacing(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /* RENAME_NOREPLACE */));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Errors that say the file system has no hard links (some network and FAT
// mounts), not that the name is taken.
bool NoHardLinksHere(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EMLINK;
}

}  // namespace

bool CreateNewFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

bool RemoveEmptyFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return names;
}

TPlaceResult PlaceUnderNewName(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return TPlaceResult::Placed;
  if (errno == EEXIST) return TPlaceResult::NameTaken;
  if (!NoHardLinksHere(errno)) return TPlaceResult::Failed;
  if (RenameWithoutReplacing(from.c_str(), to.c_str()) == 0) return TPlaceResult::Placed;
  return errno == EEXIST ? TPlaceResult::NameTaken : TPlaceResult::Failed;
}
