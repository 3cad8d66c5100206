// event_check.cpp - what the program thread does between statements, and how it stops.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int64_t PAUSE_POLL_MS = 10; // longest sleep of the hold while paused

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Set by the first routine entry; the floating-point set-up is done once per process.
static std::atomic<bool> routine_entered{false};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void runtime_event_check(int32_t line) {
    // pending_event is only a hint: clear it first, then read the real conditions, so a flag
    // set by another thread after the clear is seen at the next statement.
    pending_event.store(0);
    retry_statement.store(0);
    // The hold sleeps, and the key that lifts the pause (or the end of the process) wakes it.
    for (;;) {
        uint32_t mark = runtime_wake_mark();
        if (exit_in_progress.load() != 0) runtime_park();
        if (paused.load() == 0) break;
        runtime_wait_wake(mark, PAUSE_POLL_MS);
    }
    if (pending_error.load() != 0) {
        error_line.store(static_cast<uint32_t>(line));
        runtime_error_report();
        return;
    }
    runtime_trap_dispatch();
}

// The parked thread sleeps until the process ends under it; it has nothing left to notice.
void runtime_park() {
    threads_stopped.fetch_or(1);
    runtime_wake(); // the housekeeping thread may be waiting for it to end the process
    for (;;) runtime_wait_wake(runtime_wake_mark(), -1);
}

void runtime_trap_dispatch() {
    // No event trap (ON KEY, ON TIMER, device traps) can be armed in this system.
}

void runtime_on_fpe(int signal_number) {
    (void)signal_number;
    runtime_error(ERROR_DIVISION_BY_ZERO); // critical: shows its box and ends the process
}

void runtime_routine_entry() {
    if (routine_entered.exchange(true)) return;
    platform_set_extended_precision();
    platform_install_sigfpe(runtime_on_fpe);
}
