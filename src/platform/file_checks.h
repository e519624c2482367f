// What kind of object a path names, and whether two paths name one file.
//
// Contract: none of these raise. A path that cannot be examined (missing,
// unreadable folder, invalid name) counts as missing; two paths name the same
// file when both resolve, through any links, to one object of the file system.
#pragma once

#include <string>

enum class TPathKind {
  Missing,        // nothing there, or it cannot be examined
  RegularFile,    // a regular file, not a link
  SymbolicLink,   // a symbolic link, whatever it points to
  Folder,
  Other,          // a FIFO, a device, a socket
};

// The kind of the path itself; a final symbolic link is not followed.
TPathKind PathKindOf(const std::string& path);

// True when the path leads, through any links, to a regular file.
bool IsRegularFile(const std::string& path);

// True when both paths lead to the same existing file (same device and inode).
bool IsSameFile(const std::string& first, const std::string& second);

// Removes a regular file or a symbolic link (never its target); a folder or any
// other kind of object is left alone. True when something was removed.
bool RemoveFileOrLink(const std::string& path);
