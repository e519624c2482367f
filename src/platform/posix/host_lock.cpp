#include "platform/host_lock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

constexpr auto PollInterval = std::chrono::microseconds(200);

// Binds a socket to the name in the abstract namespace: only one socket of the
// host can hold a name, and the kernel frees it with its last descriptor.
int TryBind(const std::string& name) {
  int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
  // The leading zero byte puts the name in the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), length);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), size) == 0) return descriptor;
  close(descriptor);
  return -1;
}

}  // namespace

THostLock::~THostLock() { Unlock(); }

bool THostLock::Lock(int timeoutMilliseconds) {
  if (held_) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    int descriptor = TryBind(name_);
    if (descriptor >= 0) {
      handle_ = descriptor;
      held_ = true;
      return true;
    }
    if (errno != EADDRINUSE || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(PollInterval);
  }
}

void THostLock::Unlock() {
  if (held_) close(static_cast<int>(handle_));
  held_ = false;
}
