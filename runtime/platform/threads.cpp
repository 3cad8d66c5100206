// threads.cpp - naming threads and their ids, on Linux (thread_start.cpp starts them).
#include "runtime/platform/platform.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_thread_name(const char* name) {
    pthread_setname_np(pthread_self(), name); // a name too long is refused, which is harmless
}

int platform_thread_id() {
    return static_cast<int>(syscall(SYS_gettid));
}
