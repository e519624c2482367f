// The size and last change of a file, which together tell a file that was not
// touched since from one that was, without reading it.
#pragma once

#include <cstdint>
#include <string>

struct TFileStamp {
  bool found = false;       // a regular file is there (links followed)
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the last change, in the system's finest unit
};

TFileStamp FileStampOf(const std::string& path);
