/*
 * Checks a mutex shared by name through a file, the name plus .lock, in the folder given by
 * XDG_RUNTIME_DIR or else in a per-user folder under /tmp. Two objects opened on one name compete
 * even inside a single process, so contention is tested both between neighbouring objects and with
 * forked children. Tests that open a mutex create a TPrivateRuntimeFolder first, so it is
 * destroyed after the mutex.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "private_runtime_folder.h"
#include "support/test_support.h"

namespace {

using TWaitResult = TNamedMutex::TWaitResult;

// Runs the body in a forked child and gives its exit status (or -1 when it did not exit).
template <typename TBody>
int RunInChild(TBody body) {
  // _exit ends the child without running destructors of the copied test objects or exit handlers,
  // so the child does not tear down its parent's runtime folder. Expectations recorded in the
  // child would not reach the parent's results, hence the body reports through its return value.
  pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one. A failed fork, a failed
  // waitpid and death by a signal all give it.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(NamedMutex, UnopenedMutexFails) {
  TNamedMutex mutex;
  EXPECT_FALSE(mutex.Valid());
  EXPECT_EQ(mutex.Wait(10), TWaitResult::Failed);
  mutex.Release();  // harmless without a lock
}

TEST(NamedMutex, RefusesNamesThatAreNotPlainFileNames) {
  TPrivateRuntimeFolder runtime;
  // The explicit length 3 keeps the embedded NUL; built from the bare literal, the last name would
  // be just "a".
  const std::string names[] = {"", ".", "..", "a/b", "../escape", std::string("a\0b", 3)};
  for (const auto& name : names) {
    TNamedMutex mutex;
    EXPECT_FALSE(mutex.Open(name)) << name;
    EXPECT_EQ(mutex.Wait(0), TWaitResult::Failed);
  }
}

TEST(NamedMutex, LockFileIsPrivateAndInTheRuntimeFolder) {
  TPrivateRuntimeFolder runtime;
  TNamedMutex mutex;
  ASSERT_TRUE(mutex.Open("qxTestMutex"));
  struct stat info;
  // lstat does not follow links, so the regular-file check below would fail for a symlink.
  ASSERT_EQ(lstat((runtime.path() / "qxTestMutex.lock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(NamedMutex, SecondHolderTimesOutUntilRelease) {
  TPrivateRuntimeFolder runtime;
  TNamedMutex first, second;
  ASSERT_TRUE(first.Open("qxTestMutex"));
  ASSERT_TRUE(second.Open("qxTestMutex"));
  EXPECT_EQ(first.Wait(0), TWaitResult::Acquired);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Wait(60), TWaitResult::TimedOut);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound is the full timeout asked for; the upper one is loose to allow for a busy
  // machine.
  EXPECT_GE(waited, std::chrono::milliseconds(60));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  first.Release();
  EXPECT_EQ(second.Wait(0), TWaitResult::Acquired);
  EXPECT_EQ(first.Wait(0), TWaitResult::TimedOut);
  // Closing gives up a held lock too, with no Release before it.
  second.Close();
  EXPECT_EQ(first.Wait(0), TWaitResult::Acquired);
}

TEST(NamedMutex, ForkedChildDoesNotShareItsParentsLock) {
  TPrivateRuntimeFolder runtime;
  TNamedMutex mutex;
  ASSERT_TRUE(mutex.Open("qxTestMutex"));
  ASSERT_EQ(mutex.Wait(0), TWaitResult::Acquired);
  // The child inherits the open lock file; it must still wait for the parent.
  EXPECT_EQ(RunInChild([&] {
              if (mutex.Wait(30) != TWaitResult::TimedOut) return 1;
              // Releasing a lock that only the parent holds must leave it in place, which the
              // third object checks below.
              mutex.Release();
              return 0;
            }),
            0);
  // Neither the child's wait nor its release freed the parent's lock.
  TNamedMutex other;
  ASSERT_TRUE(other.Open("qxTestMutex"));
  EXPECT_EQ(other.Wait(0), TWaitResult::TimedOut);
  mutex.Release();
  EXPECT_EQ(RunInChild([&] { return mutex.Wait(100) == TWaitResult::Acquired ? 0 : 1; }), 0);
}

TEST(NamedMutex, HolderThatDiesLeavesTheMutexFree) {
  TPrivateRuntimeFolder runtime;
  EXPECT_EQ(RunInChild([] {
              TNamedMutex mutex;
              // The conditional covers the whole && expression: 0 only if both the open and the
              // wait succeeded.
              return mutex.Open("qxTestMutex") && mutex.Wait(0) == TWaitResult::Acquired ? 0 : 1;
            }),
            0);
  TNamedMutex mutex;
  ASSERT_TRUE(mutex.Open("qxTestMutex"));
  EXPECT_EQ(mutex.Wait(0), TWaitResult::Acquired);
}

TEST(NamedMutex, RefusesASymlinkedLockFile) {
  TPrivateRuntimeFolder runtime;
  testing_support::TempDir elsewhere;
  std::filesystem::path target = elsewhere / "target";
  // The link dangles on purpose: creating a file through it would make the target appear, which
  // the last check rules out.
  std::filesystem::create_symlink(target, runtime.path() / "qxTestMutex.lock");
  TNamedMutex mutex;
  EXPECT_FALSE(mutex.Open("qxTestMutex"));
  EXPECT_FALSE(mutex.Valid());
  EXPECT_EQ(mutex.Wait(0), TWaitResult::Failed);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(NamedMutex, RefusesALockPathThatIsNotAFile) {
  TPrivateRuntimeFolder runtime;
  std::filesystem::create_directory(runtime.path() / "qxTestMutex.lock");
  TNamedMutex mutex;
  EXPECT_FALSE(mutex.Open("qxTestMutex"));
}

// A runtime folder that others may enter is passed over for the private folder in /tmp.
TEST(NamedMutex, IgnoresARuntimeFolderThatIsNotPrivate) {
  TPrivateRuntimeFolder runtime;
  testing_support::TempDir linkHolder;
  std::filesystem::path linked = linkHolder / "linked";
  std::filesystem::create_directory_symlink(runtime.path(), linked);
  // The fallback folder outlives the test and is shared between runs, so the process id keeps
  // their file names apart.
  const std::string name = "qxTestMutex" + std::to_string(getpid());
  const std::string fallback = "/tmp/tavrune-" + std::to_string(geteuid()) + "/" + name + ".lock";

  struct TCase {
    const char* what;
    std::string runtimeFolder;
    mode_t mode;
  };
  // The first two rows spoil only the mode of a real path; the last two keep 0700 and spoil only
  // the path itself.
  const TCase cases[] = {
      {"group and others may read", runtime.path().string(), 0755},
      {"group may write", runtime.path().string(), 0770},
      {"a symlink to a private folder", linked.string(), 0700},
      {"a relative path", "runtime", 0700},
  };
  for (const auto& row : cases) {
    chmod(runtime.path().c_str(), row.mode);
    setenv("XDG_RUNTIME_DIR", row.runtimeFolder.c_str(), 1);
    TNamedMutex mutex;
    ASSERT_TRUE(mutex.Open(name)) << row.what;
    EXPECT_FALSE(std::filesystem::exists(runtime.path() / (name + ".lock"))) << row.what;
    EXPECT_TRUE(std::filesystem::exists(fallback)) << row.what;
    struct stat info;
    ASSERT_EQ(lstat(("/tmp/tavrune-" + std::to_string(geteuid())).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 022, 0u);
    mutex.Close();
    // Without this, the file left by one row would satisfy the next row's check that the fallback
    // exists.
    std::filesystem::remove(fallback);
  }
  chmod(runtime.path().c_str(), 0700);
}

}  // namespace
