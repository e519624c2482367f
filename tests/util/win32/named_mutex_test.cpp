// The Windows named mutex: ownership belongs to a thread, so the waits of another
// process are played by other threads here.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/named_mutex.h"
#include "platform/process_services.h"

namespace {

// The process id keeps test runs at the same time apart, and the purpose keeps the tests of one
// run apart. Equal purposes give equal names, so two objects meet on one mutex.
std::string UniqueName(const char* purpose) {
  return std::string("qxTavruneTest") + purpose + std::to_string(CurrentProcessId());
}

// A thread that owns a Windows mutex gets it again at once, so contention needs a second thread.
// Without the release, a successful wait leaves the thread ending as owner.
TNamedMutex::TWaitResult WaitInOtherThread(TNamedMutex& mutex, int milliseconds, bool release) {
  TNamedMutex::TWaitResult result = TNamedMutex::TWaitResult::Failed;
  std::thread other([&] {
    result = mutex.Wait(milliseconds);
    if (release) mutex.Release();
  });
  // The result may be read only after the join.
  other.join();
  return result;
}

TEST(NamedMutexWindows, SecondHolderWaitsUntilTheFirstReleases) {
  TNamedMutex first, second;
  ASSERT_TRUE(first.Open(UniqueName("Wait")));
  ASSERT_TRUE(second.Open(UniqueName("Wait")));
  ASSERT_EQ(first.Wait(1000), TNamedMutex::TWaitResult::Acquired);
  EXPECT_EQ(WaitInOtherThread(second, 50, false), TNamedMutex::TWaitResult::TimedOut);
  first.Release();
  EXPECT_EQ(WaitInOtherThread(second, 1000, true), TNamedMutex::TWaitResult::Acquired);
}

TEST(NamedMutexWindows, HolderThatEndsWithoutReleasingLeavesItAbandoned) {
  TNamedMutex first, second;
  ASSERT_TRUE(first.Open(UniqueName("Abandon")));
  ASSERT_TRUE(second.Open(UniqueName("Abandon")));
  EXPECT_EQ(WaitInOtherThread(first, 1000, false), TNamedMutex::TWaitResult::Acquired);
  // The other thread ended holding it: the next waiter gets it, told so.
  EXPECT_EQ(second.Wait(1000), TNamedMutex::TWaitResult::Abandoned);
  // Abandoned still hands over ownership, so a release is due. The next waiter then sees a plain
  // Acquired.
  second.Release();
  EXPECT_EQ(WaitInOtherThread(first, 1000, true), TNamedMutex::TWaitResult::Acquired);
}

TEST(NamedMutexWindows, NamesThatCannotBeKernelObjectNamesAreRefused) {
  TNamedMutex mutex;
  EXPECT_FALSE(mutex.Open(""));
  EXPECT_FALSE(mutex.Open("a\\b"));
  EXPECT_FALSE(mutex.Valid());
  // A refused name leaves nothing to wait on.
  EXPECT_EQ(mutex.Wait(10), TNamedMutex::TWaitResult::Failed);
}

}  // namespace
