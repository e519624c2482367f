/*
 * Turns UTF-8 paths into names the file system answers to, and program arguments into UTF-8.
 */
#include "platform/code_page_names.h"

#include <optional>

#include "platform/code_page.h"
#include "platform/file_system.h"

std::string PathInCodePage(const std::string& utf8Path) {
  if (FileExists(utf8Path)) return utf8Path;
  if (std::optional<std::string> exact = Utf8ToAnsiExactly(utf8Path)) return *exact;
  const std::string folder = ExtractFilePath(utf8Path);
  // An unconvertible name still serves for a new file if its folder exists; no folder part means
  // the working folder.
  if (folder.empty() || IsFolder(folder)) return utf8Path;
  return {};
}

std::vector<std::string> ProgramArgumentsUtf8(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) arguments.push_back(AnsiToUtf8(argv[index]));
  return arguments;
}
