/*
 * Opens a file for reading without blocking and hands over the descriptor only once fstat has
 * shown a regular file; failures end in an exception.
 */
#include "platform/posix/open_regular.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exception.h"
#include "platform/platform_messages.h"

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, int error) {
  throw Exception(PlatformMessages::CannotOpenFile(fileName, std::strerror(error)));
}

}  // namespace

int OpenRegularForReading(const std::string& fileName, std::uint64_t& size) {
  const int descriptor = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) RaiseOpenError(fileName, errno);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    // Closed before raising, as the caller never receives it; EINVAL is reported even when fstat
    // itself failed.
    close(descriptor);
    RaiseOpenError(fileName, EINVAL);
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return descriptor;
}
