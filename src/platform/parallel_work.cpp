#include "platform/parallel_work.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

unsigned UsefulThreadCount(unsigned limit) {
  // Zero means the system could not tell.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max(1u, std::min(cores, limit));
}

void RunOnThreads(unsigned threads, const std::function<void(unsigned worker)>& work) {
  std::mutex failureLock;
  std::exception_ptr failure;
  auto guarded = [&](unsigned worker) {
    try {
      work(worker);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  for (unsigned worker = 1; worker < threads; ++worker) {
    // Out of threads or memory for them: the threads already running and this
    // one share the whole job between them.
    try {
      started.emplace_back(guarded, worker);
    } catch (...) {
      break;
    }
  }
  guarded(0);
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}
