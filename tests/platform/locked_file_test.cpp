// The lock on a shared file between processes, its bounded wait, and the files it
// refuses to open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/locked_file.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A child process that holds a shared lock on path, taken through a read-only
// descriptor, until Finish; the kernel frees the lock when it ends.
class TLockHolder {
 public:
  // Returns only after the child has reported its attempt, so Holds is settled by then. If a pipe
  // cannot be made, child_ stays -1 and nothing is held.
  explicit TLockHolder(const fs::path& path) {
    if (pipe(holding_) != 0 || pipe(finish_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      int reader = open(path.c_str(), O_RDONLY);
      // LOCK_NB makes the child answer 'n' at once instead of leaving the parent waiting on the
      // pipe. A shared lock is enough to keep out an exclusive one.
      char signal = reader >= 0 && flock(reader, LOCK_SH | LOCK_NB) == 0 ? 'y' : 'n';
      if (write(holding_[1], &signal, 1) != 1) _exit(1);
      // The child sleeps here holding the lock. It has its own copy of the write end, so closing
      // the parent's end would not wake it; a byte must arrive. _exit skips the exit handlers
      // inherited from the test process.
      if (read(finish_[0], &signal, 1) != 1) _exit(1);
      _exit(0);
    }
    char signal = 0;
    holds_ = child_ > 0 && read(holding_[0], &signal, 1) == 1 && signal == 'y';
  }
  ~TLockHolder() { Finish(); }
  bool Holds() const { return holds_; }
  // Reaps the child before returning, so its lock is gone by then. Setting child_ to -1 makes a
  // second call, such as the destructor's, do nothing.
  void Finish() {
    if (child_ <= 0) return;
    // Without the kill, a failed write would leave waitpid waiting for a child that never ends.
    if (write(finish_[1], "x", 1) != 1) kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    child_ = -1;
    for (int descriptor : {holding_[0], holding_[1], finish_[0], finish_[1]}) close(descriptor);
  }

 private:
  int holding_[2] = {-1, -1}, finish_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holds_ = false;
};

TEST(LockedFile, WaitIsBoundedAndTheLockFollowsItsHolder) {
  testing_support::TempDir temp;
  const auto path = temp / "shared.log";
  TLockedFile file;
  ASSERT_TRUE(file.Open(path.string(), TLockedFileMode::Append));
  {
    // The Open above has already created the file, which the child's read-only open needs, and has
    // not locked it.
    TLockHolder holder(path);
    ASSERT_TRUE(holder.Holds());
    auto start = Clock::now();
    EXPECT_FALSE(file.Lock(300));
    auto waited = Clock::now() - start;
    // Five milliseconds of slack below the requested 300 absorb timer rounding.
    EXPECT_GE(waited, std::chrono::milliseconds(295));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_FALSE(file.Lock(0));
  }
  // Leaving the block ran the holder's destructor, so a single attempt without waiting must
  // succeed.
  EXPECT_TRUE(file.Lock(0));
  // While we hold it, another process cannot take it.
  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  // flock belongs to the open file description, so a separate open conflicts even inside this
  // process.
  EXPECT_NE(flock(descriptor, LOCK_SH | LOCK_NB), 0);
  file.Unlock();
  EXPECT_EQ(flock(descriptor, LOCK_SH | LOCK_NB), 0);
  close(descriptor);
}

TEST(LockedFile, AppendAndStateAccess) {
  testing_support::TempDir temp;
  TLockedFile log;
  ASSERT_TRUE(log.Open((temp / "a.log").string(), TLockedFileMode::Append));
  EXPECT_TRUE(log.Append("one\n"));
  EXPECT_TRUE(log.Append("two\n"));
  log.Close();
  EXPECT_EQ(testing_support::ReadFileText(temp / "a.log"), "one\ntwo\n");
  EXPECT_FALSE(log.Append("closed"));

  TLockedFile state;
  ASSERT_TRUE(state.Open((temp / "s.state").string(), TLockedFileMode::State));
  // Starts non-empty to show that reading an empty file clears the string.
  std::string content = "x";
  EXPECT_TRUE(state.ReadAll(content, 10));
  EXPECT_EQ(content, "");
  EXPECT_TRUE(state.Replace("a longer text"));
  // Five bytes over thirteen: any tail left from the longer text would break the limit of 10
  // below.
  EXPECT_TRUE(state.Replace("short"));
  EXPECT_TRUE(state.ReadAll(content, 10));
  EXPECT_EQ(content, "short");
  // Content over the limit is a failure, not a shortened read.
  EXPECT_FALSE(state.ReadAll(content, 4));
}

// Nothing but a regular file is opened, and a FIFO never keeps the open waiting.
TEST(LockedFile, RefusesWhatIsNoRegularFile) {
  testing_support::TempDir temp;
  fs::create_directory(temp / "folder");
  ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
  testing_support::WriteFileText(temp / "target", "keep");
  fs::create_symlink(temp / "target", temp / "link");
  TLockedFile file;
  auto start = Clock::now();
  for (const auto mode : {TLockedFileMode::Append, TLockedFileMode::State}) {
    EXPECT_FALSE(file.Open((temp / "folder").string(), mode));
    EXPECT_FALSE(file.Open((temp / "fifo").string(), mode));
    EXPECT_FALSE(file.Open((temp / "missing" / "file").string(), mode));
    // A refused Open leaves no file behind in the object, so there is nothing to lock.
    EXPECT_FALSE(file.Lock(0));
  }
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  // The link is refused although its target is a regular file.
  EXPECT_FALSE(file.Open((temp / "link").string(), TLockedFileMode::State));
  EXPECT_EQ(testing_support::ReadFileText(temp / "target"), "keep");
}

}  // namespace
