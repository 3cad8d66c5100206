// thread_start.cpp - starting a detached thread, on Linux and in the browser (where each thread
// is a web worker from the pool made before main): the C++ library's thread serves both.
#include "runtime/platform/platform.h"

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
