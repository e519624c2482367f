// The host-wide lock without a file: one holder at a time, a bounded wait, and
// release on unlock and on the holder's end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "platform/host_lock.h"

namespace {

std::string UniqueName() { return "tavrune-test-lock-" + std::to_string(std::random_device{}()); }

TEST(HostLock, OneHolderAtATimeAndTheWaitIsBounded) {
  const std::string name = UniqueName();
  THostLock first(name);
  THostLock second(name);
  ASSERT_TRUE(first.Lock(100));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.Lock(50));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(50));
  EXPECT_LT(waited, std::chrono::seconds(2));
  first.Unlock();
  EXPECT_TRUE(second.Lock(100));
  // Other names are other locks.
  THostLock other(name + "-other");
  EXPECT_TRUE(other.Lock(0));
}

TEST(HostLock, AHolderThatEndsReleasesIt) {
  const std::string name = UniqueName();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    THostLock held(name);
    char signal = held.Lock(1000) ? 'y' : 'n';
    if (write(ready[1], &signal, 1) != 1) _exit(2);
    usleep(200 * 1000);
    _exit(0);  // ends without unlocking
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  ASSERT_EQ(signal, 'y');
  THostLock waiting(name);
  EXPECT_FALSE(waiting.Lock(10));
  EXPECT_TRUE(waiting.Lock(5000));
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
