// event_check.cpp - what the program thread does between statements, and how it stops.
#include "runtime/frame/frame.h"

#include "runtime/platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr uint32_t PAUSE_POLL_MS = 10; // hold while paused
constexpr uint32_t PARK_POLL_MS = 16;  // parked thread's sleep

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
    while (paused.load() != 0 || exit_in_progress.load() != 0) {
        if (exit_in_progress.load() != 0) runtime_park();
        platform_sleep_ms(PAUSE_POLL_MS);
    }
    if (pending_error.load() != 0) {
        error_line.store(static_cast<uint32_t>(line));
        runtime_error_report();
        return;
    }
    runtime_trap_dispatch();
}

void runtime_park() {
    threads_stopped.fetch_or(1);
    while (exit_in_progress.load() == 0) platform_sleep_ms(PARK_POLL_MS);
    // The housekeeping thread ends the process under this thread.
    for (;;) platform_sleep_ms(PARK_POLL_MS);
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
