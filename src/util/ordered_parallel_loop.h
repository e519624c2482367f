// Items handled on several threads but taken and finished in their own order:
// the shape of a reader whose blocks (strips, rows) are read from one stream,
// expanded independently and handed on in the order of the file.
//
// Contract of RunOrderedParallelLoop:
// - take(item, worker) is called for item 0, 1, 2, ... one call at a time, in
//   item order; it returns false, having taken nothing, when there is no such
//   item, and no item is taken after that.
// - work(item, worker) is called once for each item taken, by the worker that
//   took it, right after the take; work on different items runs at once.
// - finish(item) is called once for each item worked on, one call at a time, in
//   item order: item i is finished only after items 0 .. i - 1 have been.
// - At most `window` items are taken but not yet finished, so what an item keeps
//   from its take to its finish fits in `window` slots: slot item % window is
//   free again once the item is finished.
// - First failure wins: when a step raises, no item is taken after that; items
//   before the failing one are still worked on and finished, the failing item
//   and those after it are not finished; once every worker has stopped, the
//   exception of the earliest failing item (from its take, work or finish) is
//   raised to the caller.
// - Workers are numbered 0 .. threads - 1, worker 0 being the calling thread. As
//   with RunOnThreads, a thread the system will not start is no failure: the
//   workers that did start take every item between them, down to worker 0 alone.
//   A worker number belongs to one thread at a time, so per-worker buffers need
//   no lock.
#pragma once

#include <cstddef>
#include <functional>

struct TOrderedLoopSteps {
  std::function<bool(std::size_t item, unsigned worker)> take;
  std::function<void(std::size_t item, unsigned worker)> work;
  std::function<void(std::size_t item)> finish;
};

void RunOrderedParallelLoop(unsigned threads, std::size_t window, const TOrderedLoopSteps& steps);
