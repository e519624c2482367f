// The ordered loop where the system refuses every new thread: a child process
// forbids itself the system calls that create threads before running the loop.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/test_support.h"
#include "util/ordered_loop_recorder.h"
#include "util/ordered_parallel_loop.h"

namespace {

// From here on clone and clone3 fail with EAGAIN in this process, as when the
// system is out of threads; fork is a clone too, so only a child may do this.
void RefuseNewThreads() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    throw std::runtime_error("the thread filter could not be installed");
}

// The child cannot report through the test framework: each broken expectation
// is written out and fails the child's exit status.
void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "ordered loop without threads: %s\n", what);
  throw std::runtime_error(what);
}

TEST(OrderedLoopWithoutThreads, TheCallingThreadDoesEveryItemInOrder) {
  testing_support::RunInChildProcesses(1, [](int) {
    RefuseNewThreads();
    bool refused = false;
    try {
      std::thread([] {}).join();
    } catch (const std::system_error&) {
      refused = true;
    }
    Require(refused, "a thread still started under the filter");

    constexpr std::size_t Items = 50;
    ordered_loop_testing::TLoopRecorder recorder(Items, 3);
    RunOrderedParallelLoop(4, 3, recorder.Steps());
    std::vector<std::size_t> expected;
    for (std::size_t item = 0; item < Items; ++item) expected.push_back(item);
    Require(recorder.finishes == expected, "items were not all finished in order");
    expected.push_back(Items);
    Require(recorder.takes == expected, "items were not all taken in order");
    Require(recorder.takers == std::vector<unsigned>(Items, 0u), "an item was taken by a worker that cannot run");
    Require(recorder.worked == std::vector<int>(Items, 1), "an item was not worked on exactly once");
    Require(recorder.mostInFlight <= 3, "more items than the window were in flight");
  });
}

// A failure on the one thread left is still raised to the caller.
TEST(OrderedLoopWithoutThreads, AFailureStillReachesTheCaller) {
  testing_support::RunInChildProcesses(1, [](int) {
    RefuseNewThreads();
    ordered_loop_testing::TLoopRecorder recorder(50, 4);
    recorder.workHook = [](std::size_t item) {
      if (item == 20) throw std::range_error("item 20 failed");
    };
    bool raised = false;
    try {
      RunOrderedParallelLoop(3, 4, recorder.Steps());
    } catch (const std::range_error&) {
      raised = true;
    }
    Require(raised, "the failure was lost");
    Require(recorder.finishes.size() == 20, "the items before the failing one were not all finished");
  });
}

}  // namespace
