// system.cpp - paths, sleeps, clocks, threads and the process exit on Linux.
#include "runtime/platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Origin of platform_clock_ms, taken during static initialisation so that the clock counts
// from (close to) the start of the process.
static const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
// Xlib must be made thread-safe before any other Xlib call in the process: the window thread,
// the keyboard poll and message boxes all use it, from different threads.
[[maybe_unused]] static const bool x_threads_ready = XInitThreads() != 0;
// A lost X connection ends the process with 1; set once, for every connection of the process
// (window, keyboard poll, boxes).
static int x_connection_lost(Display*);
[[maybe_unused]] static const bool x_io_error_handled =
    (XSetIOErrorHandler(x_connection_lost), true);

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Xlib's I/O error handler. The server has gone away (or the connection broke): the toolkit's
// answer is to end with 1, but Xlib's own default calls exit(), which would run static
// destructors under the threads that still use the runtime's globals, and several threads hit
// the broken connection at once. Ending here with _exit(1) is safe from any of them.
static int x_connection_lost(Display*) {
    fputs("X connection lost\n", stderr);
    platform_exit(1);
}

int platform_executable_path(char* buf, size_t size) {
    if (buf == nullptr || size < 2) return -1;
    ssize_t n = readlink("/proc/self/exe", buf, size - 1);
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) return -1; // may have been cut short
    buf[n] = 0;
    return static_cast<int>(n);
}

int platform_chdir(const char* path) {
    return chdir(path) == 0 ? 0 : -1;
}

void platform_sleep_ms(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Signals may cut a sleep short; finish the rest so that cadences stay as asked.
    while (nanosleep(&request, &request) != 0 && errno == EINTR) {
    }
}

// The futex calls take the word's address; an atomic of 32 bits is that word and nothing more.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// A raw futex rather than a condition variable: its timeout is relative, so it measures real
// time, where a condition variable waits for a point on the steady clock, which a clock-faking
// preload can move far ahead of the kernel's.
void platform_wait_word(const std::atomic<uint32_t>* word, uint32_t expected, int64_t timeout_ms) {
    timespec span{static_cast<time_t>(timeout_ms / 1000),
                  static_cast<long>(timeout_ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected,
            timeout_ms < 0 ? nullptr : &span, nullptr, 0);
}

void platform_wake_all(const std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT32_MAX,
            nullptr, nullptr, 0);
}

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

bool platform_thread_start(void (*entry)()) {
    try {
        std::thread(entry).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void platform_thread_name(const char* name) {
    pthread_setname_np(pthread_self(), name); // a name too long is refused, which is harmless
}

void platform_exit(int code) {
    fflush(stdout);
    fflush(stderr);
    _exit(code);
}
