// Work shared out over the processor's cores.
#pragma once

#include <functional>

// How many threads work that splits freely is worth: the cores the system
// reports, at most `limit`, at least 1.
unsigned UsefulThreadCount(unsigned limit);

// Runs work(worker) for worker = 0 .. threads - 1 at once, worker 0 on the
// calling thread, and returns when every call has returned. A thread the system
// will not start is no failure: its call is dropped, so `work` must take its
// items from a shared supply until none is left, and any one call finishes the
// whole job. An exception leaving a call is raised here once all have returned
// (the first one caught, when several do).
void RunOnThreads(unsigned threads, const std::function<void(unsigned worker)>& work);
