#include "platform/child_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/wide_path.h"

namespace {

std::atomic<int> interruptCount{0};
// Set by the console handler so that a wait for children returns at once.
HANDLE interruptEvent = nullptr;
// Every child is in this job, which ends them all when the batch's last handle
// to it closes: when the batch ends, however it ends.
HANDLE childJob = nullptr;
// The children still running, by process id.
std::map<std::int64_t, HANDLE> runningChildren;

BOOL WINAPI OnConsoleControl(DWORD) {
  if (interruptCount.fetch_add(1) >= 1) ExitProcess(130);
  if (interruptEvent != nullptr) SetEvent(interruptEvent);
  return TRUE;
}

HANDLE ChildJob() {
  if (childJob != nullptr) return childJob;
  childJob = CreateJobObjectW(nullptr, nullptr);
  if (childJob == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(childJob, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return childJob;
}

// One argument as the C runtime's command-line parser reads it back: quoted,
// with the backslashes before a quote (or before the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    if (character == L'"') line.append(2 * backslashes + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += character;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

TChildExit Collect(std::map<std::int64_t, HANDLE>::iterator child) {
  DWORD code = 0;
  const int status = GetExitCodeProcess(child->second, &code) ? static_cast<int>(code) : -1;
  const std::int64_t id = child->first;
  CloseHandle(child->second);
  runningChildren.erase(child);
  return {id, status};
}

}  // namespace

std::int64_t StartChild(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring programPath = WidePath(program);
  std::wstring line;
  AppendQuoted(line, programPath);
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, WidenName(argument));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No console and no handle of the batch's (its report among them) for the
  // child: the converter reports through its exit code and log alone, and a
  // Ctrl-C in the batch's console cannot reach it. Suspended until it is in the
  // job, so it never runs outside it.
  const BOOL started = CreateProcessW(programPath.c_str(), line.data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, nullptr,
                                      nullptr, &startup, &process);
  if (!started) return -1;
  const HANDLE job = ChildJob();
  if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  const std::int64_t id = process.dwProcessId;
  runningChildren[id] = process.hProcess;
  return id;
}

TChildExit WaitForChild() {
  while (!runningChildren.empty()) {
    if (Interrupted() && interruptEvent != nullptr) ResetEvent(interruptEvent);
    // A wait takes at most 64 handles, the interrupt's among them: more children
    // are watched a group at a time, each group briefly.
    std::vector<HANDLE> handles;
    std::vector<std::map<std::int64_t, HANDLE>::iterator> children;
    const std::size_t groupSize = MAXIMUM_WAIT_OBJECTS - 1;
    const DWORD timeout = runningChildren.size() > groupSize ? 20 : INFINITE;
    auto child = runningChildren.begin();
    while (child != runningChildren.end()) {
      handles.clear();
      children.clear();
      for (; child != runningChildren.end() && children.size() < groupSize; ++child) {
        handles.push_back(child->second);
        children.push_back(child);
      }
      if (interruptEvent != nullptr) handles.push_back(interruptEvent);
      const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, timeout);
      if (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + children.size())
        return Collect(children[result - WAIT_OBJECT_0]);
      if (result == WAIT_OBJECT_0 + children.size()) return {};  // the interrupt
      if (result == WAIT_FAILED) return {};
    }
  }
  return {};
}

void CatchInterrupt() {
  if (interruptEvent == nullptr) interruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() { return interruptCount.load() > 0; }

bool StandardErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) == FILE_TYPE_CHAR &&
         GetConsoleMode(error, &mode);
}
