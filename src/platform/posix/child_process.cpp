#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> interruptCount{0};

extern "C" void OnInterrupt(int) {
  if (interruptCount.fetch_add(1) >= 1) _exit(130);
}

// Runs in the child between vfork and exec, on the parent's memory: only plain
// system calls, no allocation, nothing written that the parent reads. Signals
// are blocked on entry (see StartChild) and unblocked just before the exec,
// once their handlers are back to the defaults.
[[noreturn]] void BecomeProgram(const char* program, char* const* argv, pid_t parent,
                                const sigset_t& parentMask) {
  setpgid(0, 0);  // out of the terminal's foreground group: Ctrl-C does not reach it
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);  // the parent died before the line above
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (null > 2) close(null);
  }
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigprocmask(SIG_SETMASK, &parentMask, nullptr);
  execv(program, argv);
  _exit(127);
}

}  // namespace

std::int64_t StartChild(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts;
  texts.push_back(program);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  // vfork: copying the batch's page tables for every row cost more than the
  // conversions of small pictures. No signal handler may run in the child
  // while it shares this memory, so signals wait until it has exec'd.
  sigset_t all;
  sigset_t parentMask;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &parentMask);
  const pid_t child = vfork();
  if (child == 0) BecomeProgram(program.c_str(), argv.data(), parent, parentMask);
  sigprocmask(SIG_SETMASK, &parentMask, nullptr);
  return child < 0 ? -1 : child;
}

TChildExit WaitForChild() {
  int status = 0;
  pid_t child;
  while ((child = waitpid(-1, &status, 0)) < 0 && errno == EINTR && !Interrupted()) {
  }
  if (child < 0) return {};
  if (WIFEXITED(status)) return {child, WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return {child, 128 + WTERMSIG(status)};
  return {child, -1};
}

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait returns so the caller sees the flag
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interruptCount.load() > 0; }

bool StandardErrorIsTerminal() { return isatty(2) == 1; }
