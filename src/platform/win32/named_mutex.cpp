// The named mutex is a kernel mutex object; when its holder ends without releasing
// it, the next wait gets it as abandoned.
#include <windows.h>

#include "platform/named_mutex.h"

namespace {

HANDLE MutexHandle(std::intptr_t descriptor) { return reinterpret_cast<HANDLE>(descriptor); }

}  // namespace

TNamedMutex::~TNamedMutex() { Close(); }

bool TNamedMutex::Open(const std::string& name) {
  Close();
  if (name.empty() || name.find('\\') != std::string::npos) return false;
  // Created unowned, or opened when another process made it first.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  descriptor_ = reinterpret_cast<std::intptr_t>(mutex);
  name_ = name;
  openerProcess_ = static_cast<int>(GetCurrentProcessId());
  held_ = false;
  return true;
}

TNamedMutex::TWaitResult TNamedMutex::Wait(int timeoutMilliseconds) {
  if (descriptor_ < 0) return TWaitResult::Failed;
  DWORD result = WaitForSingleObject(MutexHandle(descriptor_), timeoutMilliseconds > 0 ? timeoutMilliseconds : 0);
  switch (result) {
    case WAIT_OBJECT_0:
      held_ = true;
      return TWaitResult::Acquired;
    case WAIT_ABANDONED:
      held_ = true;
      return TWaitResult::Abandoned;
    case WAIT_TIMEOUT:
      return TWaitResult::TimedOut;
    default:
      return TWaitResult::Failed;
  }
}

void TNamedMutex::Release() {
  if (descriptor_ < 0 || !held_) return;
  ReleaseMutex(MutexHandle(descriptor_));
  held_ = false;
}

void TNamedMutex::Close() {
  Release();
  if (descriptor_ >= 0) CloseHandle(MutexHandle(descriptor_));
  descriptor_ = -1;
  held_ = false;
  name_.clear();
  openerProcess_ = 0;
}
