#include "platform/code_page_names.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>

#include "platform/code_page.h"

namespace {

// The short name of an existing file or folder, in the code page; empty when the
// system gives none the code page holds.
std::string ShortName(const std::u16string& widePath) {
  const auto* wide = reinterpret_cast<const wchar_t*>(widePath.c_str());
  const DWORD needed = GetShortPathNameW(wide, nullptr, 0);
  if (needed == 0) return {};
  std::u16string shortPath(needed, u'\0');
  const DWORD length = GetShortPathNameW(wide, reinterpret_cast<wchar_t*>(shortPath.data()), needed);
  if (length == 0 || length >= needed) return {};
  shortPath.resize(length);
  return Utf8ToAnsiExactly(Utf16ToUtf8(shortPath)).value_or(std::string());
}

}  // namespace

std::string PathInCodePage(const std::string& utf8Path) {
  if (std::optional<std::string> exact = Utf8ToAnsiExactly(utf8Path)) return *exact;
  const std::u16string wide = Utf8ToUtf16(utf8Path);
  if (std::string shortPath = ShortName(wide); !shortPath.empty()) return shortPath;
  // A file still to be made: its folder by its short name, the file by its own.
  const std::size_t nameStart = wide.find_last_of(u"\\/:");
  if (nameStart == std::u16string::npos) return {};
  const std::optional<std::string> name = Utf8ToAnsiExactly(Utf16ToUtf8(wide.substr(nameStart + 1)));
  const std::string folder = ShortName(wide.substr(0, nameStart + 1));
  if (!name || folder.empty()) return {};
  return folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + *name;
}

std::vector<std::string> ProgramArgumentsUtf8(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int index = 1; index < argc; ++index) arguments.push_back(AnsiToUtf8(argv[index]));
    return arguments;
  }
  for (int index = 1; index < count; ++index)
    arguments.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[index])));
  LocalFree(wide);
  return arguments;
}
