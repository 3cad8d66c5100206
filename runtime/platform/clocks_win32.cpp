// clocks_win32.cpp - the process's monotonic clock and the calendar, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <ctime>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Ticks per second of the performance counter; fixed at boot, read during static
// initialisation.
static const int64_t counter_frequency = [] {
    LARGE_INTEGER f;
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1;
}();
// The performance counter at (close to) the start of the process: the origin of the clocks.
static const int64_t counter_start = [] {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}();

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Ticks of the performance counter since the start of the process, in units per second,
// without overflowing for centuries at any counter frequency.
static uint64_t counter_since_start(int64_t units) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t ticks = now.QuadPart - counter_start;
    return static_cast<uint64_t>(ticks / counter_frequency * units +
                                 ticks % counter_frequency * units / counter_frequency);
}

uint64_t platform_clock_ms() {
    return counter_since_start(1000);
}

uint64_t platform_clock_us() {
    return counter_since_start(1000000);
}

int64_t platform_calendar_time() {
    __time64_t t = _time64(nullptr);
    return t == static_cast<__time64_t>(-1) ? -1 : static_cast<int64_t>(t);
}

bool platform_local_time(int64_t t, int* hour, int* minute, int* second) {
    __time64_t value = static_cast<__time64_t>(t);
    struct tm parts {};
    if (_localtime64_s(&parts, &value) != 0) return false;
    *hour = parts.tm_hour;
    *minute = parts.tm_min;
    *second = parts.tm_sec;
    return true;
}
