// wakeups.cpp - how a waiting thread sleeps until something it waits for may have changed.
#include "runtime/frame/frame.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// What the sleepers share. The count moves only under the lock, so a waiter that checks it
// under the lock either sees the move or is already asleep when the notification comes.
struct WakeState {
    std::mutex lock;
    std::condition_variable woken;
    std::atomic<uint64_t> count{0}; // wakes so far; read without the lock to take a mark
};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Made on first use and never destroyed: threads still sleep in it while the process exits,
// and a condition variable must not be destroyed under its waiters.
static WakeState& wake_state() {
    static WakeState* state = new WakeState;
    return *state;
}

uint64_t runtime_wake_mark() {
    return wake_state().count.load(std::memory_order_acquire);
}

void runtime_wake() {
    WakeState& state = wake_state();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.count.fetch_add(1, std::memory_order_release);
    }
    state.woken.notify_all();
}

// Sleeps until a wake after mark or the deadline; no deadline when forever.
static void wait_wake_until(uint64_t mark, bool forever,
                            std::chrono::steady_clock::time_point deadline) {
    WakeState& state = wake_state();
    std::unique_lock<std::mutex> hold(state.lock);
    auto moved = [&] { return state.count.load(std::memory_order_relaxed) != mark; };
    if (forever) {
        state.woken.wait(hold, moved);
    } else {
        state.woken.wait_until(hold, deadline, moved);
    }
}

void runtime_wait_wake(uint64_t mark, int64_t timeout_ms) {
    wait_wake_until(mark, timeout_ms < 0,
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms));
}

bool runtime_wait_until(bool (*condition)(), int64_t timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        uint64_t mark = runtime_wake_mark();
        if (condition()) return true;
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
        wait_wake_until(mark, timeout_ms < 0, deadline);
    }
}
