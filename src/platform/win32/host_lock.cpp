/*
 * Lets one holder at a time, across processes, own the mutex called name_; held_ says whether
 * handle_ is owned.
 */
#include <windows.h>

#include "platform/host_lock.h"

THostLock::~THostLock() { Unlock(); }

bool THostLock::Lock(int timeoutMilliseconds) {
  if (held_) return true;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name_.c_str());
  if (mutex == nullptr) return false;
  DWORD result = WaitForSingleObject(mutex, static_cast<DWORD>(timeoutMilliseconds));
  // A holder that ended without releasing it leaves it abandoned, and free.
  if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(mutex);
  held_ = true;
  return true;
}

void THostLock::Unlock() {
  if (!held_) return;
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  // Windows lets only the owning thread release a mutex, so Unlock belongs on the thread that
  // called Lock.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  held_ = false;
}
