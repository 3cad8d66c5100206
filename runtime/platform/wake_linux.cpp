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

void platform_wake_signal(int wake) {
    uint64_t one = 1;
    if (wake >= 0 && write(wake, &one, sizeof one) < 0) {
        // Cannot fail short of a broken descriptor (the counter cannot fill up in practice).
    }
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
