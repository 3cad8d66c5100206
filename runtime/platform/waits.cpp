// waits.cpp - sleeps and the wait on a word, on Linux.
#include "runtime/platform/platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_sleep_ms(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Signals may cut a sleep short; finish the rest so that cadences stay as asked.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

// The futex calls take the word's address; an atomic of 32 bits is that word and nothing more.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// A raw futex rather than a condition variable: its timeout is relative, so it measures real
// time, where a condition variable waits for a point on the steady clock, which a clock-faking
// preload can move far ahead of the kernel's.
void platform_wait_word(const std::atomic<uint32_t>* word, uint32_t expected, int64_t timeout_ms) {
    timespec span{static_cast<time_t>(timeout_ms / 1000),
                  static_cast<long>(timeout_ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected,
            timeout_ms < 0 ? nullptr : &span, nullptr, 0);
}

void platform_wake_all(const std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX,
            nullptr, nullptr, 0);
}
