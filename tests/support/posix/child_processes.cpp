/*
 * Forks all the children first, so that they run side by side, and only then waits for each one
 * and checks its exit status.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"

namespace testing_support {

void RunInChildProcesses(int count, const std::function<void(int index)>& work) {
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index) {
    const pid_t child = fork();
    if (child < 0) {
      ADD_FAILURE() << "fork failed for child " << index;
      break;
    }
    if (child == 0) {
      // A child never returns into the test runner.
      try {
        work(index);
      } catch (...) {
        _exit(1);
      }
      // _exit skips the exit handlers and the stdio flush, so output buffered before the fork is
      // not written a second time.
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace testing_support
