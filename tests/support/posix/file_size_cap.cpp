/*
 * Swaps the soft file size limit and the SIGXFSZ handler on construction and puts both back on
 * destruction.
 */
#include <sys/resource.h>

#include <csignal>

#include "support/test_support.h"

namespace testing_support {

FileSizeCap::FileSizeCap(std::uint64_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  savedCurrent_ = limit.rlim_cur;
  previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit stays as it was, so the destructor can raise the soft one again.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  applied_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeCap::~FileSizeCap() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(savedCurrent_);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace testing_support
