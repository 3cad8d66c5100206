// waits_win32.cpp - sleeps and the wait on a word, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The system timer runs at 1 ms from the start, for every thread's sleeps, as a window
// toolkit on Windows sets it; without it Sleep(1) lasts a whole 15.6 ms timer tick. Windows
// gives the resolution back when the process ends.
[[maybe_unused]] static const bool timer_at_1_ms = timeBeginPeriod(1) == TIMERR_NOERROR;

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_sleep_ms(uint32_t ms) {
    Sleep(ms); // 0 gives up the rest of the time slice
}

// A word of 32 bits is exactly what WaitOnAddress compares.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a wait word must be a plain 32-bit word");

// WaitOnAddress's timeout is a span, like the futex's on Linux. A span longer than the call
// takes (about 49 days) waits without limit, which no caller can tell apart.
void platform_wait_word(const std::atomic<uint32_t>* word, uint32_t expected, int64_t timeout_ms) {
    DWORD span =
        timeout_ms < 0 || timeout_ms >= INFINITE ? INFINITE : static_cast<DWORD>(timeout_ms);
    WaitOnAddress(const_cast<std::atomic<uint32_t>*>(word), &expected, sizeof expected, span);
}

void platform_wake_all(const std::atomic<uint32_t>* word) {
    WakeByAddressAll(const_cast<std::atomic<uint32_t>*>(word));
}
