#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t HugePageBytes = std::size_t{2} << 20;
constexpr std::size_t PageBytes = 4096;
constexpr std::size_t ClearedHereBelow = std::size_t{8} << 20;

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

// calloc leaves blocks it maps fresh from the system untouched, so the threads
// that first write them share the cost of providing them; huge pages still serve
// the whole 2 MiB stretches inside the block. A block of a few megabytes has few
// or no such stretches inside it wherever calloc puts it, so it is aligned and
// cleared here instead: one fault for its first 2 MiB instead of 512.
void* AllocateZeroedLargeBlock(std::size_t bytes) {
  if (bytes < ClearedHereBelow) {
    void* block = AllocateLargeBlock(bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
  }
  void* block = std::calloc(bytes, 1);
  if (block == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  const std::uintptr_t end = (start + bytes) / HugePageBytes * HugePageBytes;
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  return block;
}
