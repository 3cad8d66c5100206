// threads_web.cpp - naming threads and their ids in the browser (thread_start.cpp starts them,
// each a web worker from the pool made before main).
#include "runtime/platform/platform.h"

#include <emscripten/threading.h>
#include <pthread.h>

#include <atomic>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// The next id platform_thread_id hands out; any thread, each takes one on its first call.
static std::atomic<int> next_thread_id{1};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

// Shown in the browser's developer tools beside the worker.
void platform_thread_name(const char* name) {
    emscripten_set_thread_name(pthread_self(), name);
}

// Numbered in the order threads first ask: never 0 and never shared, without a system call.
int platform_thread_id() {
    thread_local int id = next_thread_id.fetch_add(1);
    return id;
}
