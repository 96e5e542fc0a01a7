/*
 * Defines pwrite and pwrite64 for the program it is linked into, holding each call on a shared
 * flag before passing it to the kernel.
 */
#include "stalled_disk.h"

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

extern "C" long syscall(long number, ...);

namespace {

std::mutex mutex;
std::condition_variable changed;
bool stalled = false;
int waiting = 0;

}  // namespace

namespace stalledDisk {

void stall() {
    std::lock_guard lock(mutex);
    stalled = true;
}

void goOn() {
    std::lock_guard lock(mutex);
    stalled = false;
    changed.notify_all();
}

int writesWaiting() {
    std::lock_guard lock(mutex);
    return waiting;
}

}  // namespace stalledDisk

extern "C" ssize_t pwrite64(int file, const void* data, std::size_t size, off_t offset) {
    {
        std::unique_lock lock(mutex);
        ++waiting;
        // Waiting releases the mutex, so goOn and writesWaiting can still take it.
        changed.wait_for(lock, std::chrono::minutes(1), [] { return !stalled; });
        --waiting;
    }
    // The raw system call is made because pwrite would lead back here, and after the lock is
    // released.
    return syscall(SYS_pwrite64, file, data, size, offset);
}

extern "C" ssize_t pwrite(int file, const void* data, std::size_t size, off_t offset) {
    return pwrite64(file, data, size, offset);
}
