// exit_win32.cpp - the process's end and the hook run first, on Windows.
#include "runtime/platform/platform.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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
    // Like _exit on Linux: no static destructors and no DLL detach code under threads that
    // still run.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    _Exit(code); // not reached
}
