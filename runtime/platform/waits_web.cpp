// waits_web.cpp - sleeps and the wait on a word, in the browser (Emscripten's futex calls).
#include "runtime/platform/platform.h"

#include <emscripten/threading.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <sched.h>
#include <time.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Only workers sleep: the runtime never runs on the page's own thread, where a wait would
// freeze the page.
void platform_sleep_ms(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&request, &request) != 0) {
    }
}

// The futex calls take the word's address; an atomic of 32 bits is that word and nothing more.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// Atomics.wait underneath, on the shared memory: a relative timeout, as on Linux.
void platform_wait_word(const std::atomic<uint32_t>* word, uint32_t expected, int64_t timeout_ms) {
    double limit = timeout_ms < 0 ? INFINITY : static_cast<double>(timeout_ms);
    emscripten_futex_wait(const_cast<std::atomic<uint32_t>*>(word), expected, limit);
}

// Atomics.notify: also callable from the page's own thread, which hands keys over this way.
void platform_wake_all(const std::atomic<uint32_t>* word) {
    emscripten_futex_wake(const_cast<std::atomic<uint32_t>*>(word), INT_MAX);
}
