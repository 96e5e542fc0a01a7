// Every allocation in the program counts itself: malloc, calloc and realloc (which liquid-dsp
// and the C libraries use) before they hand over to glibc, and operator new through them. A
// benchmark can so tell how many allocations its loop made, wherever they came from.

#include "heap_allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

extern "C" {
// glibc's own entry points. The definitions of malloc, calloc and realloc below replace the usual
// names, so calling those from inside them would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
}

namespace {

// Relaxed order is enough throughout, since the count is a plain total and no other data is
// published through it.
std::atomic<std::uint64_t> allocationCount{0};

// Follows the loop expected of operator new: try, and on failure call the installed new handler,
// which may free something, then try again. It gives up with null when no handler is installed or
// the handler throws, so the nothrow forms can return its result directly.
void* countedAllocate(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) {
        size = 1;  // each allocation must return a distinct pointer
    }
    for (;;) {
        void* memory = nullptr;
        // The plain forms pass alignment 0 and so come here. Where max_align_t is aligned to 16, a
        // request for 16 also goes to malloc, while 64 goes to posix_memalign. Anything above that
        // limit is a power of two large enough for posix_memalign to accept.
        if (alignment <= alignof(std::max_align_t)) {
            memory = std::malloc(size);
        } else if (posix_memalign(&memory, alignment, size) != 0) {
            memory = nullptr;
        } else {
            // Counted only on success, and once per block; adding to the count on the malloc path
            // as well would make each ordinary new count twice.
            allocationCount.fetch_add(1, std::memory_order_relaxed);  // malloc counts the rest
        }
        if (memory != nullptr) {
            return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            return nullptr;
        }
        try {
            handler();
        } catch (...) {
            return nullptr;
        }
    }
}

// A handler's own exception does not reach the caller: countedAllocate has turned it into null,
// which becomes bad_alloc here.
void* countedAllocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* memory = countedAllocate(size, alignment)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return countedAllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return countedAllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAllocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return countedAllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return countedAllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAllocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return countedAllocate(size, static_cast<std::size_t>(alignment));
}

// Both malloc and posix_memalign memory goes back through free, so every delete is the same.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}

// Counts the call before its outcome is known, so a failed attempt counts too.
extern "C" void* malloc(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Each call counts as one, even when the block is resized in place.
extern "C" void* realloc(void* memory, std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(memory, size);
}

std::uint64_t allocationsSoFar() {
    return allocationCount.load(std::memory_order_relaxed);
}

// Makes one allocation through new, which reaches malloc, and one through malloc directly: from a
// count of 10 the result must be exactly 12. Another thread allocating in between would also make
// this false.
bool allocationCountingWorks() {
    std::uint64_t before = allocationsSoFar();
    int* probe = new int(0);
    // Without this the compiler may drop the unused new and delete pair, and the count would fall
    // short.
    benchmark::DoNotOptimize(probe);
    delete probe;
    void* memory = std::malloc(16);
    benchmark::DoNotOptimize(memory);
    std::free(memory);
    return allocationsSoFar() == before + 2;
}
