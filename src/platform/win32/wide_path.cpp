/*
 * Converts paths between 8-bit and wide text, and remembers the executable's folder where the
 * 8-bit form loses characters. AdoptExecutableFolder fills a shared list of folder names, and
 * WidePath walks that list to put the real names back. The list has no lock, so it must be filled
 * before other threads read it.
 */
#include "platform/win32/wide_path.h"

#include <windows.h>

#include <vector>

#include "platform/code_page.h"

namespace {

// One folder of the executable's path: its 8-bit form and its real name.
struct TFolderName {
  std::string narrow;
  std::wstring wide;
};

// Empty while every folder of the executable's path has its exact 8-bit form.
std::vector<TFolderName>& ExecutableFolderNames() {
  static std::vector<TFolderName> names;
  return names;
}

bool IsSeparator(wchar_t character) { return character == L'\\' || character == L'/'; }

}  // namespace

std::wstring WidenName(std::string_view name) {
  if (name.empty()) return {};
  // The size is passed explicitly, so the count holds no terminator. An empty name returns earlier
  // because the call fails on size 0.
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

std::string NarrowName(std::wstring_view name) {
  return NarrowToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
}

std::string AdoptExecutableFolder(std::wstring_view folder) {
  std::vector<TFolderName> names;
  bool exact = true;
  std::string narrow;
  std::size_t start = 0;
  // Runs one step past the end so that the last folder is stored without a separator after it. A
  // trailing separator stores an empty last name, which WidePath handles.
  for (std::size_t at = 0; at <= folder.size(); ++at) {
    if (at < folder.size() && !IsSeparator(folder[at])) continue;
    TFolderName name{NarrowName(folder.substr(start, at - start)), std::wstring(folder.substr(start, at - start))};
    if (WidenName(name.narrow) != name.wide) exact = false;
    narrow += name.narrow;
    if (at < folder.size()) narrow += static_cast<char>(folder[at]);
    names.push_back(std::move(name));
    start = at + 1;
  }
  // When each name survives the round trip the list stays empty, and WidePath then just widens the
  // whole path.
  ExecutableFolderNames() = exact ? std::vector<TFolderName>() : std::move(names);
  return narrow;
}

std::wstring WidePath(std::string_view path) {
  std::wstring wide;
  std::size_t at = 0;
  for (const TFolderName& name : ExecutableFolderNames()) {
    // A whole folder name only: "C:\????x" is not below "C:\????".
    const std::size_t end = at + name.narrow.size();
    if (path.compare(at, name.narrow.size(), name.narrow) != 0) break;
    if (end < path.size() && !IsSeparator(static_cast<unsigned char>(path[end]))) break;
    wide += name.wide;
    if (end == path.size()) return wide;
    wide += static_cast<wchar_t>(path[end]);
    // `end` is below the path's size here, so `at` never passes the size and the next compare
    // cannot throw.
    at = end + 1;
  }
  return wide + WidenName(path.substr(at));
}
