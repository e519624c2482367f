/*
 * Reads a file's size and last write time in one attribute query; an empty path, a failed query or
 * a folder returns the stamp as constructed.
 */
#include <windows.h>

#include "platform/file_stamp.h"
#include "platform/win32/wide_path.h"

TFileStamp FileStampOf(const std::string& path) {
  TFileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return stamp;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return stamp;
  stamp.found = true;
  // High half 1 and low half 5 give 4294967301.
  stamp.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // Ticks of 100 ns since 1601.
  stamp.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                             data.ftLastWriteTime.dwLowDateTime);
  return stamp;
}
