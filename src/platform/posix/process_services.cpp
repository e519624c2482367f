#include "platform/process_services.h"

#include <unistd.h>

#include <csignal>

#include <clocale>
#include <cstdio>
#include <vector>

std::string ExecutableFilePath() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// POSIX shows no error dialogs.
void SuppressErrorDialogs() {}
void InitializeComponentModel() {}
void UninitializeComponentModel() {}

void AdoptProcessLocale() { std::setlocale(LC_ALL, ""); }

void IgnoreBrokenConsole() { std::signal(SIGPIPE, SIG_IGN); }

void WriteConsoleLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  // A closed console keeps failing; the error flag must not stick to later lines.
  std::clearerr(stdout);
}

// POSIX keeps only the low 8 bits of the status.
int ProcessExitStatus(int ladderCode) { return ladderCode % 256; }

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }
