/*
 * Records a regular file's size and modification time; for anything else the stamp stays at its
 * defaults.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

TFileStamp FileStampOf(const std::string& path) {
  struct stat status {};
  TFileStamp stamp;
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return stamp;
  stamp.found = true;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  // Nanoseconds: 2 s and 5 ns give 2000000005.
  stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}
