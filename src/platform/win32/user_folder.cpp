/*
 * Reads two facts about the user's machine from Windows. Each function gives an empty string when
 * the system call fails, so callers must check for that.
 */
#include "platform/user_folder.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_path.h"

std::string UserStateFolder() {
  const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), needed);
  // The first call counts the terminator, the second does not: 30 characters give 31, then 30. A
  // length of 31 or more means the variable grew in between.
  if (length == 0 || length >= needed) return {};
  const std::string folder = NarrowName(std::wstring_view(buffer.data(), length));
  // A character the code page lacks comes back as "?": no file function finds that folder.
  if (folder.empty() || folder.find('?') != std::string::npos) return {};
  return folder.back() == '\\' ? folder : folder + "\\";
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return {};
  return std::string(name, size);
}
