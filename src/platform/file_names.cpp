/*
 * Splits and changes paths by their text alone, with every function relying on NameStart so that a
 * dot in a folder's name is not taken for an extension.
 */
#include "platform/file_system.h"

namespace {

std::size_t NameStart(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsPathDelimiter(path[start - 1])) --start;
  return start;
}

}  // namespace

std::string ExtractFileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string ExtractFilePath(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string ExtractFileExt(const std::string& path) {
  std::size_t nameStart = NameStart(path);
  std::size_t dot = path.rfind('.');
  // In "dir.v2/name" the dot at 3 lies before the name at 7, so the result is empty.
  return dot == std::string::npos || dot < nameStart ? std::string() : path.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  std::size_t nameStart = NameStart(path);
  std::size_t dot = path.rfind('.');
  // A name that starts with its only dot has no extension.
  if (dot == std::string::npos || dot <= nameStart) return path + extension;
  return path.substr(0, dot) + extension;
}
