// wake_linux.cpp - the wake-up a thread sleeps on beside one descriptor, on Linux (an eventfd).
#include "runtime/platform/platform.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

int platform_wake_create() {
    return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// A wake-up that was never made (-1) takes nothing: the write fails on it. It cannot fail
// otherwise short of a broken descriptor (the counter cannot fill up in practice).
void platform_wake_signal(int wake) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake, &one, sizeof one);
}

// A read of an eventfd takes its whole count and sets it back to zero.
bool platform_wake_take(int wake) {
    uint64_t count = 0;
    return wake >= 0 && read(wake, &count, sizeof count) == sizeof count;
}

// poll leaves out negative descriptors by itself.
bool platform_wake_wait(int wake, int other, int timeout_ms) {
    struct pollfd p[2] = {{wake, POLLIN, 0}, {other, POLLIN, 0}};
    return poll(p, 2, timeout_ms) == 0;
}
