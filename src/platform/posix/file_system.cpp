/*
 * Path checks and simple changes on POSIX, where failures come back as false or zero without a
 * reason.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

char PathDelimiter() { return '/'; }

bool IsPathDelimiter(char character) { return character == '/'; }

bool FileExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::uint64_t RegularFileSize(const std::string& path) {
  struct stat status {};
  // Zero also stands for a missing or non-regular file, so it does not prove an empty one.
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool ForceFolders(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
  // The final check decides, so a folder that already existed counts as success.
  return IsFolder(path);
}
