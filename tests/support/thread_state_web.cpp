// thread_state_web.cpp - a thread's state in WebAssembly, which a worker does not show: a
// thread waiting in Atomics.wait is neither seen asleep nor has a processor time of its own.
#include "support/thread_state.h"

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

bool thread_sleeps(const char*) {
    return false;
}

double thread_processor_ms(std::thread&) {
    return -1;
}
