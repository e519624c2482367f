// The Windows locks behind TLockedFile: the log's named mutex for appended files
// (owned by a thread, so other processes are played by other threads here) and
// LockFileEx for state files (held per handle, so a second handle is another holder).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/locked_file.h"
#include "support/test_support.h"

namespace {

constexpr const char* LogMutexName = "qxTavruneLogwMutex";
// The mutex is the machine's: any instance running beside the tests (a test in
// another process, a converter) may hold it for a line while we ask. A free
// mutex is had within this, however busy the machine; one that is never given
// back is not had at all.
constexpr int FreeMutexWaitMilliseconds = 10000;

// Takes the log mutex in a thread of its own and keeps it until told; a thread
// that ends holding it leaves it abandoned.
class TOtherHolder {
 public:
  explicit TOtherHolder(bool releaseAtEnd) {
    thread_ = std::thread([this, releaseAtEnd] {
      HANDLE mutex = CreateMutexA(nullptr, FALSE, LogMutexName);
      // A run killed while writing a line leaves the mutex abandoned: this thread then holds it all the same.
      const DWORD waited = mutex != nullptr ? WaitForSingleObject(mutex, FreeMutexWaitMilliseconds) : WAIT_FAILED;
      taken_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
      SetEvent(ready_);
      WaitForSingleObject(finish_, INFINITE);
      if (taken_ && releaseAtEnd) ReleaseMutex(mutex);
      if (mutex != nullptr) CloseHandle(mutex);
    });
    WaitForSingleObject(ready_, INFINITE);
  }
  ~TOtherHolder() { End(); }
  void End() {
    if (!thread_.joinable()) return;
    SetEvent(finish_);
    thread_.join();
  }
  bool Taken() const { return taken_; }

 private:
  HANDLE ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool taken_ = false;
  std::thread thread_;
};

TEST(LockedFileWindows, AppendedFileWaitsForTheLogMutexAndWritesWholeLines) {
  testing_support::TempDir folder;
  const std::string path = (folder / "Tavrune.log").string();
  TOtherHolder holder(true);
  ASSERT_TRUE(holder.Taken());
  TLockedFile file;
  ASSERT_TRUE(file.Open(path, TLockedFileMode::Append));
  ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(file.Lock(200));
  EXPECT_GE(GetTickCount64() - start, 150u);
  holder.End();
  EXPECT_TRUE(file.Lock(FreeMutexWaitMilliseconds));
  EXPECT_TRUE(file.Append("first line\r\n"));
  file.Close();
  // Close gave the mutex back, so another thread (the mutex is recursive for its
  // owner, so this thread proves nothing) takes it.
  TOtherHolder next(true);
  EXPECT_TRUE(next.Taken());
  next.End();
  TLockedFile second;
  ASSERT_TRUE(second.Open(path, TLockedFileMode::Append));
  EXPECT_TRUE(second.Lock(FreeMutexWaitMilliseconds));
  EXPECT_TRUE(second.Append("second line\r\n"));
  second.Close();
  EXPECT_EQ(testing_support::ReadFileText(path), "first line\r\nsecond line\r\n");
}

TEST(LockedFileWindows, LogMutexLeftByAnEndedHolderCountsAsAcquired) {
  testing_support::TempDir folder;
  {
    TOtherHolder holder(false);
    ASSERT_TRUE(holder.Taken());
  }
  TLockedFile file;
  ASSERT_TRUE(file.Open((folder / "Tavrune.log").string(), TLockedFileMode::Append));
  EXPECT_TRUE(file.Lock(FreeMutexWaitMilliseconds));
}

TEST(LockedFileWindows, StateFileIsHeldByOneHandleAtATime) {
  testing_support::TempDir folder;
  const std::string path = (folder / "Tavrune.uidstate").string();
  TLockedFile first, second;
  ASSERT_TRUE(first.Open(path, TLockedFileMode::State));
  ASSERT_TRUE(second.Open(path, TLockedFileMode::State));
  ASSERT_TRUE(first.Lock(1000));
  ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(second.Lock(200));
  EXPECT_GE(GetTickCount64() - start, 150u);
  EXPECT_TRUE(first.Replace("20261215101500123\n"));
  first.Unlock();
  ASSERT_TRUE(second.Lock(1000));
  std::string content;
  ASSERT_TRUE(second.ReadAll(content, 64));
  EXPECT_EQ(content, "20261215101500123\n");
  // A shorter content leaves nothing of the longer one behind.
  EXPECT_TRUE(second.Replace("1\n"));
  ASSERT_TRUE(second.ReadAll(content, 64));
  EXPECT_EQ(content, "1\n");
  EXPECT_FALSE(second.ReadAll(content, 1));
}

TEST(LockedFileWindows, FoldersAndDevicesAreNotOpened) {
  testing_support::TempDir folder;
  TLockedFile file;
  EXPECT_FALSE(file.Open(folder.path().string(), TLockedFileMode::State));
  EXPECT_FALSE(file.Open(folder.path().string(), TLockedFileMode::Append));
  EXPECT_FALSE(file.Open("NUL", TLockedFileMode::Append));
  EXPECT_FALSE(file.Open("", TLockedFileMode::State));
  EXPECT_FALSE(file.Lock(0));
  EXPECT_FALSE(file.Append("lost"));
}

}  // namespace
