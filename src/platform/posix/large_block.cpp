#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
constexpr std::size_t PageBytes = 4096;

}  // namespace

// Large blocks are aligned for transparent huge pages: a picture touches every
// page of its rows, and one fault per 2 MiB instead of one per 4 KiB is what
// makes loading big pictures cheap (in a virtual machine a fault costs several
// microseconds).
void* AllocateLargeBlock(std::size_t bytes) {
  void* block = nullptr;
  if (posix_memalign(&block, HugePageBytes, bytes) != 0) return nullptr;
  madvise(block, (bytes + PageBytes - 1) / PageBytes * PageBytes, MADV_HUGEPAGE);
  return block;
}
