// A lock shared by every process of the host that needs no file: usable where no
// folder can be written, such as a program folder an ordinary account may only
// read.
//
// Contract:
// - Lock waits at most the given time for the lock named at construction and
//   tells whether it holds it; the system releases it when its holder ends, so a
//   holder that dies never blocks the others.
// - On POSIX the lock is a name in the abstract socket namespace of the host's
//   network namespace; on Windows a named mutex of the session.
// - No call raises; failures give false. Unlock is harmless when nothing is held.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class THostLock {
 public:
  explicit THostLock(std::string name) : name_(std::move(name)) {}
  ~THostLock();
  THostLock(const THostLock&) = delete;
  THostLock& operator=(const THostLock&) = delete;

  bool Lock(int timeoutMilliseconds);
  void Unlock();

 private:
  std::string name_;
  bool held_ = false;
  // The bound socket on POSIX, the mutex handle on Windows, while held.
  std::intptr_t handle_ = 0;
};
