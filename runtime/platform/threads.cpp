// threads.cpp - starting and naming threads, on Linux.
#include "runtime/platform/platform.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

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

int platform_thread_id() {
    return static_cast<int>(syscall(SYS_gettid));
}
