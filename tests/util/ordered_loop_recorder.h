// Steps for an ordered parallel loop that record what the loop does with them
// and count each broken promise as it happens, for the loop's tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "util/ordered_parallel_loop.h"

namespace ordered_loop_testing {

// Polls the condition until it holds or the time is up; tells whether it held.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

class TLoopRecorder {
 public:
  // A loop over `items` items (the take of item `items` finds none) with the
  // given window.
  TLoopRecorder(std::size_t items, std::size_t window)
      : takers(items, NoWorker), worked(items, 0), items(items), window(window), slots(window, NoItem) {}

  // Called inside the steps before anything is recorded for the item; a hook may
  // raise, as a failing step would.
  std::function<void(std::size_t item)> takeHook;
  std::function<void(std::size_t item)> workHook;
  std::function<void(std::size_t item)> finishHook;

  TOrderedLoopSteps Steps() {
    TOrderedLoopSteps steps;
    steps.take = [this](std::size_t item, unsigned worker) { return Take(item, worker); };
    steps.work = [this](std::size_t item, unsigned worker) { Work(item, worker); };
    steps.finish = [this](std::size_t item) { Finish(item); };
    return steps;
  }

  std::size_t TakenCount() {
    const std::lock_guard<std::mutex> hold(lock);
    return taken;
  }

  // What happened, to be read once the loop has returned.
  std::vector<std::size_t> takes;     // the items asked for, in call order
  std::vector<unsigned> takers;       // the worker that took each item
  std::vector<int> worked;            // completed work calls of each item
  std::vector<std::size_t> finishes;  // the items finished, in call order
  int workedByOtherWorker = 0;
  int finishedBeforeWorked = 0;
  // An item's slot (item % window) held another item by the time it finished.
  int slotsReusedTooEarly = 0;
  // The most items taken but not finished at once.
  std::size_t mostInFlight = 0;
  std::atomic<int> overlappingTakes{0};
  std::atomic<int> overlappingFinishes{0};

 private:
  static constexpr unsigned NoWorker = std::numeric_limits<unsigned>::max();
  static constexpr std::size_t NoItem = std::numeric_limits<std::size_t>::max();

  // Counts the calls of one step running at once while it is alive.
  class TInside {
   public:
    TInside(std::atomic<int>& inside, std::atomic<int>& overlaps) : inside(inside) {
      if (inside++ != 0) ++overlaps;
    }
    ~TInside() { --inside; }

   private:
    std::atomic<int>& inside;
  };

  bool Take(std::size_t item, unsigned worker) {
    const TInside inside(inTake, overlappingTakes);
    {
      const std::lock_guard<std::mutex> hold(lock);
      takes.push_back(item);
    }
    if (takeHook) takeHook(item);
    if (item >= items) return false;
    const std::lock_guard<std::mutex> hold(lock);
    takers[item] = worker;
    ++taken;
    mostInFlight = std::max(mostInFlight, taken - finished);
    slots[item % window] = item;
    return true;
  }

  void Work(std::size_t item, unsigned worker) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      if (takers[item] != worker) ++workedByOtherWorker;
    }
    if (workHook) workHook(item);
    const std::lock_guard<std::mutex> hold(lock);
    ++worked[item];
  }

  void Finish(std::size_t item) {
    const TInside inside(inFinish, overlappingFinishes);
    {
      const std::lock_guard<std::mutex> hold(lock);
      finishes.push_back(item);
      if (worked[item] != 1) ++finishedBeforeWorked;
      if (slots[item % window] != item) ++slotsReusedTooEarly;
    }
    if (finishHook) finishHook(item);
    const std::lock_guard<std::mutex> hold(lock);
    ++finished;
  }

  const std::size_t items;
  const std::size_t window;
  std::mutex lock;
  std::atomic<int> inTake{0};
  std::atomic<int> inFinish{0};
  std::size_t taken = 0;
  std::size_t finished = 0;
  std::vector<std::size_t> slots;
};

}  // namespace ordered_loop_testing
