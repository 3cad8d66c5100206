// clocks.cpp - the process's monotonic clock and the calendar, on Linux.
#include "runtime/platform/platform.h"

#include <chrono>
#include <ctime>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Origin of platform_clock_ms, taken during static initialisation so that the clock counts
// from (close to) the start of the process.
static const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

uint64_t platform_clock_ms() {
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint64_t platform_clock_us() {
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

int64_t platform_calendar_time() {
    time_t t = time(nullptr);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

bool platform_local_time(int64_t t, int* hour, int* minute, int* second) {
    time_t value = static_cast<time_t>(t);
    struct tm parts {};
    if (localtime_r(&value, &parts) == nullptr) return false;
    *hour = parts.tm_hour;
    *minute = parts.tm_min;
    *second = parts.tm_sec;
    return true;
}
