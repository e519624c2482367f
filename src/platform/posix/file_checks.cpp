/*
 * Answers questions about what a path holds, from stat data alone and without opening anything. A
 * failed stat counts as missing or as false.
 */
#include "platform/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

TPathKind PathKindOf(const std::string& path) {
  struct stat status {};
  // lstat does not follow a link, so a link whose target is gone is still reported as
  // SymbolicLink.
  if (path.empty() || lstat(path.c_str(), &status) != 0) return TPathKind::Missing;
  if (S_ISREG(status.st_mode)) return TPathKind::RegularFile;
  if (S_ISLNK(status.st_mode)) return TPathKind::SymbolicLink;
  if (S_ISDIR(status.st_mode)) return TPathKind::Folder;
  return TPathKind::Other;
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsSameFile(const std::string& first, const std::string& second) {
  struct stat firstStatus {}, secondStatus {};
  if (first.empty() || second.empty()) return false;
  if (stat(first.c_str(), &firstStatus) != 0 || stat(second.c_str(), &secondStatus) != 0) return false;
  // Device and inode together identify a file, so hard links and symbolic links to it compare
  // equal.
  return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

bool RemoveFileOrLink(const std::string& path) {
  TPathKind kind = PathKindOf(path);
  if (kind != TPathKind::RegularFile && kind != TPathKind::SymbolicLink) return false;
  return unlink(path.c_str()) == 0;
}
