/*
 * Finds the user's state folder from the environment and the host name from the system; both give
 * an empty string on failure.
 */
#include "platform/user_folder.h"

#include <unistd.h>

#include <cstdlib>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string UserStateFolder() {
  // Only an absolute folder is one; a relative one would move with the working folder.
  const std::string state = Environment("XDG_STATE_HOME");
  if (!state.empty() && state.front() == '/') return WithDelimiter(state);
  const std::string home = Environment("HOME");
  // A HOME of "/home/a" gives "/home/a/.local/state/"; the folder is not created here.
  if (!home.empty() && home.front() == '/') return WithDelimiter(home) + ".local/state/";
  return {};
}

std::string HostName() {
  char name[256] = {};
  // The last byte stays zero, so a truncated name still ends.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}
