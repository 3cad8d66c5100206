// wakeups.cpp - how a waiting thread sleeps until something it waits for may have changed.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Wakes so far. A waiter sleeps only while the count still holds the mark it took before it
// looked at its condition, so a wake between the look and the sleep is never lost. Wraps after
// 2^32 wakes; a sleeper would need exactly that many to pass unseen to miss one.
static std::atomic<uint32_t> wake_count{0};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

uint32_t runtime_wake_mark() {
    return wake_count.load(std::memory_order_acquire);
}

void runtime_wake() {
    wake_count.fetch_add(1, std::memory_order_release);
    platform_wake_all(&wake_count);
}

void runtime_wait_wake(uint32_t mark, int64_t timeout_ms) {
    platform_wait_word(&wake_count, mark, timeout_ms);
}

// The deadline is kept on the process clock; each sleep is at most what is left of it.
bool runtime_wait_until(bool (*condition)(), int64_t timeout_ms) {
    uint64_t deadline_ms =
        platform_clock_ms() + static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        uint32_t mark = runtime_wake_mark();
        if (condition()) return true;
        if (timeout_ms < 0) {
            runtime_wait_wake(mark, -1);
            continue;
        }
        uint64_t now_ms = platform_clock_ms();
        if (now_ms >= deadline_ms) return false;
        runtime_wait_wake(mark, static_cast<int64_t>(deadline_ms - now_ms));
    }
}
