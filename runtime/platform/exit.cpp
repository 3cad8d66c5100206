// exit.cpp - the process's end and the hook run first, the same on every operating system.
#include "runtime/platform/platform.h"

#include <atomic>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

// Run by platform_exit before it ends the process; null for none.
static std::atomic<void (*)()> exit_hook{nullptr};

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

void platform_set_exit_hook(void (*hook)()) {
    exit_hook.store(hook);
}

void platform_exit(int code) {
    void (*hook)() = exit_hook.load();
    if (hook != nullptr) hook();
    fflush(stdout);
    fflush(stderr);
    platform_end_process(code);
}
