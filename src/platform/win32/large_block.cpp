#include "platform/large_block.h"

#include <cstdlib>

// The C runtime's aligned blocks cannot go to free or realloc, so a large block is
// an ordinary one here.
void* AllocateLargeBlock(std::size_t bytes) { return std::malloc(bytes); }

void* AllocateZeroedLargeBlock(std::size_t bytes) { return std::calloc(bytes, 1); }
