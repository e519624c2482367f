/*
 * Runs a program in a forked child whose standard output and error share one pipe, and collects
 * the text and exit status in the parent. RunShell goes the same way through /bin/sh.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

#include "support/test_support.h"

namespace testing_support {

static std::string ReadAll(int descriptor) {
  std::string output;
  std::array<char, 4096> buffer;
  ssize_t count;
  while ((count = read(descriptor, buffer.data(), buffer.size())) > 0) output.append(buffer.data(), count);
  return output;
}

void ExecInFolder(const std::vector<std::string>& command, const std::filesystem::path& workingFolder) {
  if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0) _exit(127);
  std::vector<char*> arguments;
  for (auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  // execv finds the end of the argument list by this null pointer.
  arguments.push_back(nullptr);
  execv(arguments[0], arguments.data());
  _exit(127);
}

ProcessResult RunProcess(const std::vector<std::string>& command, const std::filesystem::path& workingFolder) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ExecInFolder(command, workingFolder);
  }
  // While the parent held a write end, ReadAll would never see the end of the output.
  close(pipeEnds[1]);
  ProcessResult result;
  // Read before waiting: a child that fills the pipe blocks until someone empties it, and would
  // never end.
  result.output = ReadAll(pipeEnds[0]);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ProcessResult RunShell(const std::string& commandLine) {
  return RunProcess({"/bin/sh", "-c", commandLine + " 2>&1"});
}

}  // namespace testing_support
