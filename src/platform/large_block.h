// Memory for large pixel blocks.
#pragma once

#include <cstddef>

// A block of at least 2 MiB that std::free releases and std::realloc resizes;
// null when there is no memory for it. Its bytes are not cleared.
void* AllocateLargeBlock(std::size_t bytes);
// The same with every byte zero. A block of several megabytes keeps the pages the
// system hands out fresh untouched (they are zero already), so the threads that
// first write them share the cost of providing them; a smaller one may be
// cleared here, where that saves page faults.
void* AllocateZeroedLargeBlock(std::size_t bytes);
