// A mutex shared by every process of the current user, found by name.
#pragma once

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

  int descriptor_ = -1;
  std::string name_;
  int openerProcess_ = 0;  // process id of the opener
  bool held_ = false;
};
