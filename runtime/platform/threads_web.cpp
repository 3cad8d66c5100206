// threads_web.cpp - starting and naming threads in the browser, each a web worker from the pool
// made before main.
#include "runtime/platform/platform.h"

#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>
#include <thread>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The next id platform_thread_id hands out; any thread, each takes one on its first call.
static std::atomic<int> next_thread_id{1};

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

// Shown in the browser's developer tools beside the worker.
void platform_thread_name(const char* name) {
    emscripten_set_thread_name(pthread_self(), name);
}

// Numbered in the order threads first ask: never 0 and never shared, without a system call.
int platform_thread_id() {
    thread_local int id = next_thread_id.fetch_add(1);
    return id;
}
