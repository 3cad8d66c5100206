// pacing.cpp - the rate limit and SLEEP.
#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

// Long waits are cut into slices of this length with an event check after each, so a pause,
// an error box or the end of the program is noticed while waiting.
constexpr uint32_t WAIT_SLICE_MS = 9;
constexpr double LONGEST_PERIOD_MS = 60000; // below 1/60 pass per second is an error
constexpr double OVERRUN_ALLOWANCE_MS = 16; // a pass later than this restarts the cadence

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

double limit_last_ms = 0; // start of the current rate-limit period; 0 before any

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// What ends a slice of SLEEP early: a key press, or the end of the program.
static bool sleep_may_end() {
    return key_press_seen.load() != 0 || exit_in_progress.load() != 0;
}

// A slice of SLEEP: ms milliseconds, or less when a key press or the end of the program comes
// first (both wake the waiting thread).
static void sleep_slice(uint32_t ms) {
    runtime_wait_until(sleep_may_end, ms);
}

// ---------------------------------------------------------------------------------------------
// Globals: the hooks (tests replace them)
// ---------------------------------------------------------------------------------------------

uint64_t (*pacing_clock_ms)() = runtime_clock_ms;
void (*pacing_sleep_ms)(uint32_t ms) = platform_sleep_ms;
void (*pacing_wait_ms)(uint32_t ms) = sleep_slice;

// ---------------------------------------------------------------------------------------------
// Functions: the statements
// ---------------------------------------------------------------------------------------------

// The last wait of a rate-limit pass or a SLEEP: what remains, truncated, at least 1 ms.
static int64_t remaining_wait(double remaining_ms) {
    int64_t wait = static_cast<int64_t>(remaining_ms);
    return wait == 0 ? 1 : wait;
}

// The cadence is measured from limit_last_ms, not from the end of the last wait, so the passes
// stay evenly spaced; a pass that overruns by more than the allowance drops its debt.
void runtime_limit_rate(double rate) {
    if (pending_error.load() != 0) return;
    if (!(rate > 0)) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    double period = 1000 / rate;
    if (period > LONGEST_PERIOD_MS) {
        runtime_error(ERROR_ILLEGAL_CALL);
        return;
    }
    // Each pass counts, whether or not it sleeps: on a loaded machine a late pass sleeps not
    // at all, and the program is still at its loop.
    key_program_waits.fetch_add(1);
    for (;;) {
        double now = static_cast<double>(pacing_clock_ms());
        if (limit_last_ms == 0 || limit_last_ms > now) {
            limit_last_ms = now;
            return;
        }
        double elapsed = now - limit_last_ms;
        if (period <= elapsed) {
            limit_last_ms = elapsed > period + OVERRUN_ALLOWANCE_MS ? now : limit_last_ms + period;
            return;
        }
        int64_t wait = remaining_wait(period - elapsed);
        if (wait < 10) {
            pacing_sleep_ms(static_cast<uint32_t>(wait));
            limit_last_ms += period;
            return;
        }
        pacing_sleep_ms(WAIT_SLICE_MS);
        runtime_event_check(0);
    }
}

// SLEEP: any key press ends it, modifier and lock keys included; the key stays in the buffers.
// Without a positive duration only a key or the end of the program ends it. Its slices end
// early at a key press, so the key ends the SLEEP at once rather than at the end of a slice.
void runtime_sleep(int32_t seconds, int32_t given) {
    if (pending_error.load() != 0) return;
    key_program_waits.fetch_add(1);
    key_press_seen.store(0);
    double start = given != 0 ? static_cast<double>(pacing_clock_ms()) : 0;
    double duration = given != 0 ? static_cast<double>(seconds) * 1000 : 0;
    for (;;) {
        runtime_event_check(0);
        if (key_press_seen.load() != 0 || exit_in_progress.load() != 0) return;
        if (duration <= 0) {
            pacing_wait_ms(WAIT_SLICE_MS);
            continue;
        }
        double now = static_cast<double>(pacing_clock_ms());
        if (start > now) return;
        double elapsed = now - start;
        if (duration <= elapsed) return;
        int64_t wait = remaining_wait(duration - elapsed);
        if (wait < 10) {
            pacing_wait_ms(static_cast<uint32_t>(wait));
            return;
        }
        pacing_wait_ms(WAIT_SLICE_MS);
    }
}
