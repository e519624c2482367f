#include "platform/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelWork, ThreadCountStaysWithinItsLimit) {
  EXPECT_EQ(UsefulThreadCount(1), 1u);
  EXPECT_GE(UsefulThreadCount(8), 1u);
  EXPECT_LE(UsefulThreadCount(8), 8u);
  EXPECT_EQ(UsefulThreadCount(0), 1u);
}

// Workers taking items from one supply do every item exactly once, each worker
// number is handed out once, and worker 0 runs on the calling thread.
TEST(ParallelWork, EveryItemIsDoneOnce) {
  for (unsigned threads : {1u, 2u, 4u}) {
    constexpr int Items = 5000;
    std::vector<std::atomic<int>> done(Items);
    std::atomic<int> nextItem{0};
    std::mutex seenLock;
    std::multiset<unsigned> workers;
    std::thread::id firstWorkerThread;
    RunOnThreads(threads, [&](unsigned worker) {
      {
        const std::lock_guard<std::mutex> hold(seenLock);
        workers.insert(worker);
        if (worker == 0) firstWorkerThread = std::this_thread::get_id();
      }
      for (int item = nextItem++; item < Items; item = nextItem++) ++done[std::size_t(item)];
    });
    for (int item = 0; item < Items; ++item) ASSERT_EQ(done[std::size_t(item)], 1) << "item " << item;
    EXPECT_EQ(workers.size(), threads);
    EXPECT_EQ(std::set<unsigned>(workers.begin(), workers.end()).size(), threads);
    EXPECT_EQ(firstWorkerThread, std::this_thread::get_id());
  }
}

// A failure on another thread reaches the caller, after every worker has returned.
TEST(ParallelWork, AFailureOnAnyThreadIsRaisedToTheCaller) {
  std::atomic<int> finished{0};
  try {
    RunOnThreads(3, [&](unsigned worker) {
      if (worker == 2) throw std::runtime_error("worker 2 failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "worker 2 failed");
  }
  EXPECT_EQ(finished, 2);
}

}  // namespace
