#include "util/ordered_parallel_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/ordered_loop_recorder.h"

namespace {

using ordered_loop_testing::TLoopRecorder;
using ordered_loop_testing::WaitFor;

std::vector<std::size_t> FirstItems(std::size_t count) {
  std::vector<std::size_t> items(count);
  std::iota(items.begin(), items.end(), std::size_t{0});
  return items;
}

struct TShape {
  unsigned threads;
  std::size_t window;
  std::size_t items;
};

std::string ShapeName(const testing::TestParamInfo<TShape>& info) {
  return std::to_string(info.param.threads) + "_threads_window_" + std::to_string(info.param.window) + "_" +
         std::to_string(info.param.items) + "_items";
}

class OrderedLoopShapes : public testing::TestWithParam<TShape> {};

// Items whose work takes uneven times still come out in order: every item is
// taken once, in order, worked on once by the worker that took it and finished
// once, in order, with takes and finishes one at a time and never more than the
// window taken but not finished.
TEST_P(OrderedLoopShapes, EveryItemIsTakenWorkedAndFinishedInOrder) {
  const TShape shape = GetParam();
  TLoopRecorder recorder(shape.items, shape.window);
  recorder.workHook = [](std::size_t item) {
    if (item % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300 + 200 * (item % 5)));
  };
  RunOrderedParallelLoop(shape.threads, shape.window, recorder.Steps());

  std::vector<std::size_t> asked = FirstItems(shape.items);
  asked.push_back(shape.items);  // the take that found no item
  EXPECT_EQ(recorder.takes, asked);
  EXPECT_EQ(recorder.finishes, FirstItems(shape.items));
  EXPECT_EQ(recorder.worked, std::vector<int>(shape.items, 1));
  EXPECT_EQ(recorder.workedByOtherWorker, 0);
  EXPECT_EQ(recorder.overlappingTakes.load(), 0);
  EXPECT_EQ(recorder.overlappingFinishes.load(), 0);
  EXPECT_EQ(recorder.finishedBeforeWorked, 0);
  EXPECT_LE(recorder.mostInFlight, shape.window);
  EXPECT_EQ(recorder.slotsReusedTooEarly, 0);
  for (unsigned worker : recorder.takers) EXPECT_LT(worker, shape.threads);
}

INSTANTIATE_TEST_SUITE_P(Table, OrderedLoopShapes,
                         testing::Values(TShape{1, 1, 40}, TShape{1, 4, 40}, TShape{2, 1, 60}, TShape{2, 3, 200},
                                         TShape{4, 2, 200}, TShape{4, 64, 500}, TShape{3, 8, 0}, TShape{2, 5, 1}),
                         ShapeName);

// A worker that has run ahead stops at the window until the earliest item is
// finished: with item 0 held up, the other worker takes items 1 and 2 and no
// more, so three items are in flight and never four.
TEST(OrderedLoop, TakingWaitsForTheWindow) {
  constexpr std::size_t Window = 3;
  TLoopRecorder recorder(20, Window);
  recorder.workHook = [&recorder](std::size_t item) {
    if (item == 0) {
      EXPECT_TRUE(WaitFor([&recorder] { return recorder.TakenCount() == Window; }));
    }
  };
  RunOrderedParallelLoop(2, Window, recorder.Steps());
  EXPECT_EQ(recorder.mostInFlight, Window);
  EXPECT_EQ(recorder.finishes, FirstItems(20));
  EXPECT_EQ(recorder.slotsReusedTooEarly, 0);
}

// Work on different items runs at once: two items that each wait for the other
// to have started complete only when both workers run them together.
TEST(OrderedLoop, WorkRunsOnSeveralThreadsAtOnce) {
  std::atomic<int> started{0};
  std::atomic<bool> met{true};
  std::vector<std::thread::id> workThreads(2);
  TOrderedLoopSteps steps;
  steps.take = [](std::size_t item, unsigned) { return item < 2; };
  steps.work = [&](std::size_t item, unsigned) {
    workThreads[item] = std::this_thread::get_id();
    ++started;
    if (!WaitFor([&started] { return started == 2; })) met = false;
  };
  steps.finish = [](std::size_t) {};
  RunOrderedParallelLoop(2, 2, steps);
  EXPECT_TRUE(met);
  EXPECT_NE(workThreads[0], workThreads[1]);
}

enum class TStep { Take, Work, Finish };

struct TFailureCase {
  const char* name;
  TStep step;
  std::size_t failingItem;
  unsigned threads;
};

class OrderedLoopFailures : public testing::TestWithParam<TFailureCase> {};

// A step that raises stops the loop: the caller gets that error, the items
// before it are all finished, neither it nor any later item is, and no item is
// taken after it.
TEST_P(OrderedLoopFailures, TheFailingItemStopsTheLoop) {
  const TFailureCase test = GetParam();
  constexpr std::size_t Items = 300;
  TLoopRecorder recorder(Items, 8);
  const std::string message = "item " + std::to_string(test.failingItem) + " failed";
  auto failAt = [&](TStep step, std::size_t item) {
    if (step == test.step && item == test.failingItem) throw std::runtime_error(message);
  };
  recorder.takeHook = [&](std::size_t item) { failAt(TStep::Take, item); };
  recorder.workHook = [&](std::size_t item) { failAt(TStep::Work, item); };
  recorder.finishHook = [&](std::size_t item) { failAt(TStep::Finish, item); };
  try {
    RunOrderedParallelLoop(test.threads, 8, recorder.Steps());
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), message);
  }
  // The failing finish was called; its item does not count as finished.
  std::vector<std::size_t> finished = FirstItems(test.failingItem);
  if (test.step == TStep::Finish) finished.push_back(test.failingItem);
  EXPECT_EQ(recorder.finishes, finished);
  // Takes go on, at most a window ahead, until the failure is known; none after it.
  ASSERT_FALSE(recorder.takes.empty());
  EXPECT_EQ(recorder.takes, FirstItems(recorder.takes.size()));
  EXPECT_LE(recorder.takes.back(), test.failingItem + 8);
  if (test.step == TStep::Take) {
    EXPECT_EQ(recorder.takes.back(), test.failingItem);
  }
  EXPECT_GE(recorder.takes.size(), test.failingItem + 1);
  // Every item taken before the failing one was worked on.
  for (std::size_t item = 0; item < test.failingItem; ++item) EXPECT_EQ(recorder.worked[item], 1) << item;
  EXPECT_EQ(recorder.overlappingTakes.load(), 0);
  EXPECT_EQ(recorder.overlappingFinishes.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OrderedLoopFailures,
    testing::Values(TFailureCase{"take_first_one_thread", TStep::Take, 0, 1},
                    TFailureCase{"take_middle_two_threads", TStep::Take, 130, 2},
                    TFailureCase{"take_middle_four_threads", TStep::Take, 77, 4},
                    TFailureCase{"work_first_two_threads", TStep::Work, 0, 2},
                    TFailureCase{"work_middle_one_thread", TStep::Work, 150, 1},
                    TFailureCase{"work_middle_four_threads", TStep::Work, 151, 4},
                    TFailureCase{"work_last_two_threads", TStep::Work, 299, 2},
                    TFailureCase{"finish_first_two_threads", TStep::Finish, 0, 2},
                    TFailureCase{"finish_middle_four_threads", TStep::Finish, 201, 4}),
    [](const testing::TestParamInfo<TFailureCase>& info) { return info.param.name; });

// Items worked on after a finish failed are not finished, nor is the failed
// item finished again: item 6 completes only once item 5's finish has raised.
TEST(OrderedLoop, NothingIsFinishedAfterAFailedFinish) {
  std::atomic<bool> finishFailed{false};
  TLoopRecorder recorder(20, 4);
  recorder.finishHook = [&](std::size_t item) {
    if (item != 5) return;
    // Held until item 6 is taken (or, with one thread, it never can be).
    WaitFor([&recorder] { return recorder.TakenCount() >= 7; }, std::chrono::seconds(5));
    finishFailed = true;
    throw std::runtime_error("finish 5 failed");
  };
  recorder.workHook = [&](std::size_t item) {
    if (item == 6) {
      EXPECT_TRUE(WaitFor([&finishFailed] { return finishFailed.load(); }));
    }
  };
  try {
    RunOrderedParallelLoop(2, 4, recorder.Steps());
    ADD_FAILURE() << "the failure was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "finish 5 failed");
  }
  EXPECT_EQ(recorder.worked[6], 1);
  EXPECT_EQ(recorder.finishes, FirstItems(6));
}

// When several items fail, the earliest of them decides the error, even when a
// later one raised first; items between them are not finished.
TEST(OrderedLoop, TheEarliestFailingItemWinsOverTheFirstRaised) {
  for (TStep laterStep : {TStep::Take, TStep::Work}) {
    std::atomic<bool> laterRaised{false};
    TLoopRecorder recorder(100, 16);
    recorder.takeHook = [&](std::size_t item) {
      if (laterStep == TStep::Take && item == 6) {
        laterRaised = true;
        throw std::runtime_error("item 6 failed");
      }
    };
    recorder.workHook = [&](std::size_t item) {
      if (laterStep == TStep::Work && item == 6) {
        laterRaised = true;
        throw std::runtime_error("item 6 failed");
      }
      if (item == 5) {
        // Held until the later item has failed (or, with one thread, it never can).
        WaitFor([&laterRaised] { return laterRaised.load(); }, std::chrono::seconds(5));
        throw std::runtime_error("item 5 failed");
      }
    };
    try {
      RunOrderedParallelLoop(2, 16, recorder.Steps());
      ADD_FAILURE() << "the failure was lost";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "item 5 failed");
    }
    EXPECT_TRUE(laterRaised);
    EXPECT_EQ(recorder.finishes, FirstItems(5));
  }
}

}  // namespace
