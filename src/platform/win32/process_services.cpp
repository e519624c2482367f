#include "platform/process_services.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "platform/win32/wide_path.h"

std::string ExecutableFilePath() {
  // The wide path: the "A" form cannot spell a folder outside the ANSI code page.
  // A path longer than the buffer is cut and reported with the full size: grow.
  for (DWORD capacity = MAX_PATH; capacity <= 32768; capacity *= 2) {
    std::vector<wchar_t> buffer(capacity);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
    if (length == 0) return {};
    if (length < capacity) {
      std::wstring_view path(buffer.data(), length);
      const std::size_t nameStart = path.find_last_of(L"\\/") + 1;
      return AdoptExecutableFolder(path.substr(0, nameStart)) + NarrowName(path.substr(nameStart));
    }
  }
  return {};
}

void SuppressErrorDialogs() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void InitializeComponentModel() {}
void UninitializeComponentModel() {}

// The 8-bit texts follow the system's ANSI code page, which needs no set-up.
void AdoptProcessLocale() {}

// A console write whose reader has gone fails with an error here; it never ends the process.
void IgnoreBrokenConsole() {}

void WriteConsoleLine(const std::string& text) {
  // A process started without a console or redirection has no output handle.
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  std::string line = text + "\r\n";
  DWORD written = 0;
  WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int ProcessExitStatus(int ladderCode) { return ladderCode; }

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }
