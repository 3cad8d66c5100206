// housekeeping.cpp - the heartbeat thread: BIOS ticks, capture turns, lock polls, the end.
#include "runtime/process/process.h"

#include "runtime/frame/frame.h"
#include "runtime/input/input.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "runtime/screen/screen.h"

// ---------------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------------

constexpr int64_t PASS_MS = 16;     // one pass: capture turns every second pass
constexpr int64_t END_POLL_MS = 16; // longest sleep while the other threads stop

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Stores the low three bytes of the tick count at 0x46C; the byte at 0x46F stays 0. The bytes
// are stored one by one as relaxed atomics, so a reader on another thread that loads them the
// same way sees no data race (a count read across a carry may be off, as on the original).
static void store_bios_ticks() {
    uint32_t ticks = runtime_bios_ticks(static_cast<uint32_t>(runtime_clock_ms()), clock_start_ms,
                                        clock_day_offset_ms);
    for (uint32_t i = 0; i < 3; ++i) {
        __atomic_store_n(&conventional_memory[BIOS_TICKS + i],
                         static_cast<uint8_t>(ticks >> (8 * i)), __ATOMIC_RELAXED);
    }
}

static bool threads_all_stopped() {
    return threads_stopped.load() == 3;
}

// Stops the program and timer threads the orderly way, closes everything and exits with 0.
// Both threads wake at once from their waits; each wakes this one when it has stopped.
[[noreturn]] static void end_process() {
    exit_in_progress.store(1);
    pending_event.store(1); // the program thread runs its check after its current statement
    runtime_wake();
    while (!runtime_wait_until(threads_all_stopped, END_POLL_MS)) {
    }
    runtime_close_all_files();
    platform_exit(0);
}

static bool end_requested() {
    return stop_requested.load() != 0 || close_requested.load() != 0;
}

// A pass sleeps its 16 ms in one piece, cut short when the program is to end (a stop or a
// close wakes it), so that the end starts at once rather than at the end of the pass.
void runtime_housekeeping_thread() {
    platform_thread_name("hd-housekeeping");
    int phase = 0;
    for (;;) {
        if (close_requested.load() != 0) end_process();
        store_bios_ticks();
        if (runtime_wait_until(end_requested, PASS_MS)) end_process();
        phase ^= 1;
        if (phase == 1) {
            if (auto_display.load() != 0) frame_capture();
            capture_ticks.fetch_add(1);
        } else {
            key_poll_lock_states();
        }
    }
}
