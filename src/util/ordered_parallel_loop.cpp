#include "util/ordered_parallel_loop.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/parallel_work.h"

namespace {

constexpr std::size_t NoItem = std::numeric_limits<std::size_t>::max();

class TOrderedLoop {
 public:
  TOrderedLoop(std::size_t window, const TOrderedLoopSteps& steps)
      : window(std::max<std::size_t>(window, 1)), steps(steps), worked(this->window, false) {}

  void Work(unsigned worker);
  void RaiseFailure() const {
    if (failure) std::rethrow_exception(failure);
  }

 private:
  bool Take(unsigned worker, std::size_t& item);
  void Finished(std::size_t item);
  // Keeps the exception of the earliest failing item. Called holding stateLock.
  void Failed(std::size_t item);
  bool Stopped() const { return noMoreItems || failedItem != NoItem; }

  const std::size_t window;
  const TOrderedLoopSteps& steps;

  // Held through a take, so takes come one at a time and in item order.
  std::mutex takeLock;

  // Everything below is guarded by stateLock.
  std::mutex stateLock;
  std::condition_variable windowMoved;
  std::size_t nextItem = 0;
  bool noMoreItems = false;
  std::size_t failedItem = NoItem;
  std::exception_ptr failure;
  // Items 0 .. finishedItems - 1 are finished; worked[item % window] tells which
  // of the window's later items are worked on and wait for their turn.
  std::size_t finishedItems = 0;
  std::vector<bool> worked;
  // A worker is finishing items, so the others leave theirs to it.
  bool finishing = false;
};

void TOrderedLoop::Work(unsigned worker) {
  std::size_t item;
  while (Take(worker, item)) {
    try {
      steps.work(item, worker);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(stateLock);
      Failed(item);
      return;
    }
    Finished(item);
  }
}

bool TOrderedLoop::Take(unsigned worker, std::size_t& item) {
  const std::lock_guard<std::mutex> taking(takeLock);
  {
    std::unique_lock<std::mutex> state(stateLock);
    windowMoved.wait(state, [this] { return Stopped() || nextItem - finishedItems < window; });
    if (Stopped()) return false;
    item = nextItem;
  }
  bool taken = false;
  try {
    taken = steps.take(item, worker);
  } catch (...) {
    const std::lock_guard<std::mutex> state(stateLock);
    Failed(item);
    return false;
  }
  const std::lock_guard<std::mutex> state(stateLock);
  if (!taken) {
    noMoreItems = true;
    // Workers waiting for room in the window have nothing left to wait for.
    windowMoved.notify_all();
    return false;
  }
  ++nextItem;
  return true;
}

void TOrderedLoop::Finished(std::size_t item) {
  std::unique_lock<std::mutex> state(stateLock);
  worked[item % window] = true;
  if (finishing) return;
  finishing = true;
  // Items worked on meanwhile by other workers are finished here too, as soon as
  // every item before them is.
  while (finishedItems < failedItem && worked[finishedItems % window]) {
    const std::size_t next = finishedItems;
    state.unlock();
    try {
      steps.finish(next);
    } catch (...) {
      state.lock();
      Failed(next);
      break;
    }
    state.lock();
    worked[next % window] = false;
    ++finishedItems;
    windowMoved.notify_all();
  }
  finishing = false;
}

void TOrderedLoop::Failed(std::size_t item) {
  if (item < failedItem) {
    failedItem = item;
    failure = std::current_exception();
  }
  windowMoved.notify_all();
}

}  // namespace

void RunOrderedParallelLoop(unsigned threads, std::size_t window, const TOrderedLoopSteps& steps) {
  TOrderedLoop loop(window, steps);
  RunOnThreads(std::max(threads, 1u), [&loop](unsigned worker) { loop.Work(worker); });
  loop.RaiseFailure();
}
