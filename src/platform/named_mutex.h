// A mutex shared by every process of the current user, found by name: a kernel
// mutex object on Windows, an advisory lock on a lock file on POSIX.
#pragma once

#include <cstdint>
#include <string>

class TNamedMutex {
 public:
  enum class TWaitResult { Acquired, Abandoned, TimedOut, Failed };

  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Creates the mutex or opens it when another process already made it; unowned.
  bool Open(const std::string& name);
  bool Valid() const { return descriptor_ >= 0; }
  TWaitResult Wait(int timeoutMilliseconds);
  void Release();
  void Close();

 private:
  // A forked child shares its parent's open lock file, and with it the lock itself,
  // so the first wait in a new process opens the file afresh.
  bool ReopenAfterFork();

  // The lock file's descriptor on POSIX; the mutex handle on Windows.
  std::intptr_t descriptor_ = -1;
  std::string name_;
  int openerProcess_ = 0;  // process id of the opener
  bool held_ = false;
};
