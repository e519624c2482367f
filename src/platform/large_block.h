// Memory for large pixel blocks.
#pragma once

#include <cstddef>

// A block of at least 2 MiB that std::free releases and std::realloc resizes;
// null when there is no memory for it. Its bytes are not cleared.
void* AllocateLargeBlock(std::size_t bytes);
// The same with every byte zero. Pages the system hands out fresh are zero
// already and stay untouched here, so the threads that first write them share
// the cost of providing them.
void* AllocateZeroedLargeBlock(std::size_t bytes);
