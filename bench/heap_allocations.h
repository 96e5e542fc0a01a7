#pragma once

#include <cstdint>

// Heap allocations made so far by the whole program (see heap_allocations.cpp).
std::uint64_t allocationsSoFar();

// A count of zero means nothing unless the counting allocators are the ones in use.
bool allocationCountingWorks();
